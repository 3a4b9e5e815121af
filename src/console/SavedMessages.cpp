/*
 * Saves, restores and clears named messages in the settings store for the console window.
 * Command5_Click cuts the message box text into slices with MessageSlices and queues one update
 * per slice, keyed by the name and a 1-based number. Command2_Click queues a clear of the whole
 * section. zcMessage_ItemSelected joins the first kSlicesRead slices back into the message box.
 * Each writer queues its updates with AddSettingsUpdate, commits them with UpdateSettings and only
 * then calls RequestSettings. The window's mdicMessageNames set and zcMessage list are kept in
 * step by these handlers, and a failed trace step ends the handler at once.
 */
#include "console/SavedMessages.h"

#include <QLineEdit>

#include "console/frmMain.h"
#include "platform/os/Seams.h"
#include "runtime/Runtime.h"
#include "platform/controls/ZOLControls.h"
#include "settings/MFProxy.h"
#include "shell/ShellLinks.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::Traced;

namespace console {

namespace {

// The form name that every trace record of this file carries.
const QString kForm = QStringLiteral("frmMain");

using libMain::settings;

// Key of slice k: name "Greeting" and k 3 give "Greeting3". The numbering starts at 1 both when
// writing and when reading back.
QString sliceKey(const QString& name, int k)
{
    return name + QString::number(k);
}

}  // namespace

QStringList MessageSlices(const QString& message)
{
    QStringList slices;
    // Steps through the text kSliceLength characters at a time. A 300-character message gives
    // slices of 128, 128 and 44 characters; mid() returns the shorter tail for the last one.
    for (qsizetype at = 0; at < message.size(); at += kSliceLength)
        slices << message.mid(at, kSliceLength);
    return slices;
}

void Command2_Click(frmMain& window)
{
    Traced t(kForm, QStringLiteral("Sub Command2_Click"), [] { return Args(); });
    if (!t.step(10, [&] { window.zcMessage->Clear(); }))
        return;
    // The in-memory names are dropped as well, so any name cleared here can be saved again.
    window.mdicMessageNames.clear();
    // An empty key with the clear-previous flag empties the whole section:
    // the history and every slice.
    if (!t.step(20, [] { settings().AddSettingsUpdate(kMessagesSection, QString(), QString(), QString(), true); }))
        return;
    // Commits the queued clear before the settings are requested again, so the reread sees the
    // emptied section.
    if (!t.step(30, [] { settings().UpdateSettings(); }))
        return;
    t.step(40, [] { modZOLEXERequired::RequestSettings(); });
}

void Command5_Click(frmMain& window)
{
    Traced t(kForm, QStringLiteral("Sub Command5_Click"), [] { return Args(); });
    // Any error of its body ends it at once, without the error dialog; the
    // common one is a name already in use.
    t.onError([](const vb::AppError&) { return Handling::Leave; });
    QString name;
    if (!t.step(10, [&] {
            name = zol::InputBox(QStringLiteral("Enter a name for message string to save"),
                                 QStringLiteral("Save Message"), QStringLiteral("Message1"));
        }))
        return;
    if (modZOLEXERequired::IsBlank(name)) {
        t.step(20, [] { zol::MsgBox(QStringLiteral("Blank String"), zol::vbOKOnly); });
        return;
    }
    // The set of names compares exactly: the same name in other case is a
    // new name (and addresses the same stored slices).
    if (window.mdicMessageNames.contains(name))
        return;
    // The name is marked as used before the list item and the slices are written, so a later
    // failed step still leaves the name taken for this run.
    window.mdicMessageNames.insert(name);
    // Inserts at position 1, the same numbering LoadSettings gives its first history entry.
    if (!t.step(30, [&] { window.zcMessage->AddItem(name, 1); }))
        return;
    // Slicing the box's current text means an empty message stores no slice at all, though the
    // name is still listed.
    const QStringList slices = MessageSlices(window.rtbMessage->text());
    for (int k = 1; k <= slices.size(); ++k) {
        if (!t.step(40, [&] {
                // Slice k is stored under name+k, and that same key serves as its description.
                settings().AddSettingsUpdate(kMessagesSection, sliceKey(name, k), slices[k - 1], sliceKey(name, k),
                                             false);
            }))
            return;
    }
    // One commit for all slices, after the loop, rather than one per slice.
    if (!t.step(50, [] { settings().UpdateSettings(); }))
        return;
    t.step(60, [] { modZOLEXERequired::RequestSettings(); });
}

void zcMessage_ItemSelected(frmMain& window, int ItemIndex, bool UserGenerated)
{
    Traced t(kForm, QStringLiteral("Sub zcMessage_ItemSelected"),
             [&] { return Args().add("ItemIndex", ItemIndex).add("UserGenerated", UserGenerated); });
    QString name;
    if (!t.step(10, [&] {
            // The name comes from the list's current text, not from ItemIndex.
            name = window.zcMessage->Text();
            zol::MsgBox(name, zol::vbOKOnly);
        }))
        return;
    QString message;
    // Always asks for 32 keys whatever was saved; an absent slice returns the empty default and
    // adds nothing. A 300-character message reads back as three slices followed by 29 empty
    // strings.
    for (int k = 1; k <= kSlicesRead; ++k) {
        if (!t.step(20, [&] { message += settings().strSettingValue(kMessagesSection, sliceKey(name, k), QString()); }))
            return;
    }
    // SetMessageText refreshes the byte count and cursor fields even when the text is already the
    // same.
    t.step(30, [&] { window.SetMessageText(message); });
}

}  // namespace console
