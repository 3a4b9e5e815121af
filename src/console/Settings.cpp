// The window's own settings: restored once when the window loads, stored
// when the user closes it.

#include <QCheckBox>
#include <QCoreApplication>

#include "console/ModuleTable.h"
#include "console/SavedMessages.h"
#include "console/frmMain.h"
#include "runtime/Runtime.h"
#include "platform/controls/ZOLControls.h"
#include "settings/MFProxy.h"
#include "shell/ShellLinks.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace {

using console::kMessagesSection;
// History keys History1 to History50 are read at load; the save writes as many as the list holds.
constexpr int kHistoryRead = 50;

using libMain::settings;

QString historyKey(int i)
{
    // i 7 gives "History7".
    return QStringLiteral("History") + QString::number(i);
}

}  // namespace

void frmMain::LoadSettings()
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub LoadSettings"), [] { return Args(); });
    // Reads a general-section value as text and converts it with vb::CInt; "1" is the default for
    // each of the three keys read.
    const auto value = [](const QString& key, const QString& defaultValue) {
        return vb::CInt(QVariant(settings().strSettingValue(console::kGeneralSection, key, defaultValue)));
    };
    if (!t.step(10, [&] { SetCheckValue(cbConnectTwice, value(QStringLiteral("ConnectTwice"), QStringLiteral("1"))); }))
        return;
    if (!t.step(20, [&] { zcbMessageBottom->SetValue(value(QStringLiteral("messageadded"), QStringLiteral("1"))); }))
        return;
    // Choosing the saved server runs the module selection.
    if (!t.step(30, [&] { zdlServer->SetSelectedIndex(value(QStringLiteral("ServerType"), QStringLiteral("1"))); }))
        return;

    int count = 0;
    for (int i = 1; i <= kHistoryRead; ++i) {
        QString v;
        if (!t.step(40, [&] { v = settings().strSettingValue(kMessagesSection, historyKey(i), QStringLiteral(" ")); }))
            return;
        // Blank entries are skipped, and count advances only for kept ones. History1, a blank
        // History2 and History3 therefore fill list positions 1 and 2.
        if (modZOLEXERequired::IsBlank(v))
            continue;
        ++count;
        if (!t.step(50, [&] { zcMessage->AddItem(v, count); }))
            return;
        // The same names go into the name set, so Save Message treats them as already in use.
        mdicMessageNames.insert(v);
    }
}

void frmMain::SaveSettings()
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub SaveSettings"), [] { return Args(); });
    // Nothing is stored once modZOLEXERequired::gClosingDown is set.
    if (modZOLEXERequired::gClosingDown)
        return;
    // Hides the window and then lets events run, so the window is gone from view before the writes
    // begin.
    if (!t.step(10, [this] { Hide(); }))
        return;
    if (!t.step(20, [] { QCoreApplication::processEvents(); }))
        return;
    const auto update = [](const QString& section, const QString& key, const QString& value, const QString& desc,
                           bool clearPrevious) { settings().AddSettingsUpdate(section, key, value, desc, clearPrevious); };
    // ServerType is stored as the selected index in text form, which LoadSettings feeds back to
    // SetSelectedIndex.
    if (!t.step(30, [&] {
            update(console::kGeneralSection, QStringLiteral("ServerType"), QString::number(zdlServer->SelectedIndex()),
                   QStringLiteral("ServerType"), true);
        }))
        return;
    if (!t.step(40, [&] {
            // The check box is stored as 0, 1 or 2 through CheckValue, which SetCheckValue accepts
            // back at load.
            update(console::kGeneralSection, QStringLiteral("ConnectTwice"), QString::number(CheckValue(cbConnectTwice)),
                   QStringLiteral("Connect Twice"), false);
        }))
        return;
    if (!t.step(50, [&] {
            update(console::kGeneralSection, QStringLiteral("messageadded"), QString::number(zcbMessageBottom->Value()),
                   QStringLiteral("message added"), false);
        }))
        return;
    // Only the list's own entries are written: stored entries numbered above
    // its count keep their values, as stored files and earlier runs rely on.
    const int count = zcMessage->ListCount();
    // List items are read 1-based, from 1 to ListCount, in the order they appear.
    for (int i = 1; i <= count; ++i) {
        if (!t.step(60, [&] {
                update(kMessagesSection, historyKey(i), zcMessage->List(i),
                       QStringLiteral("Message History Number ") + QString::number(i), false);
            }))
            return;
    }
    // Commits every queued update at once, then asks for the settings again.
    if (!t.step(70, [] { settings().UpdateSettings(); }))
        return;
    t.step(80, [] { modZOLEXERequired::RequestSettings(); });
}
