// Picking a module in the server list: its saved command fields and message
// come into the window, the command mode goes back to "Wait for a
// response", the 06 modes are offered or withheld, and the status bar, the
// connect button and "Save raw data to file" show whether it is connected.

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "console/ModuleTable.h"
#include "console/frmMain.h"
#include "platform/controls/ZOLControls.h"
#include "settings/MFProxy.h"
#include "shell/StatusBarMessage.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace {

using libMain::settings;

}  // namespace

void frmMain::zdlServer_ItemSelected(int ItemIndex, bool UserGenerated)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub zdlServer_ItemSelected"),
             [&] { return Args().add("ItemIndex", ItemIndex).add("UserGenerated", UserGenerated); });
    using libMain::booCanExecute;
    if (!t.step(10, [] { booCanExecute = false; }))
        return;
    if (!t.step(20, [this] { optWait->setChecked(true); }))
        return;
    const ModuleFacts* module = nullptr;
    if (!t.step(30, [&] { module = console::FindModuleByListCode(zdlServer->ItemCode(ItemIndex)); }))
        return;

    if (module) {
        for (const console::CommandSetting& s : console::CommandSettings()) {
            QString value;
            if (!t.step(40, [&] { value = settings().strSettingValue(console::kGeneralSection, s.Key(*module), s.Default(*module)); }))
                return;
            if (!t.step(50, [&] {
                    if (s.field == console::CommandSetting::MessageBox)
                        SetMessageText(value);
                    else
                        ztbServerCommands[s.field]->SetText(value);
                }))
                return;
        }
        if (!t.step(60, [&] {
                optSingle06->setEnabled(module->offers06);
                opt06UntilDone->setEnabled(module->offers06);
            }))
            return;
        if (module->Connected()) {
            if (!t.step(70, [&] { modZOLEXERequired::SetStatusBarMessage(*sbrMain, module->ConnectedText()); }))
                return;
            if (!t.step(80, [] { booCanExecute = true; }))
                return;
        } else {
            if (!t.step(90, [&] { modZOLEXERequired::SetStatusBarMessage(*sbrMain, module->NotConnectedText()); }))
                return;
        }
    } else {
        if (!t.step(100, [this] {
                for (int field = 0; field <= 3; ++field)
                    ztbServerCommands[field]->SetText(QStringLiteral(" "));
            }))
            return;
        if (!t.step(110, [this] { modZOLEXERequired::ClearStatusBarMessage(*sbrMain); }))
            return;
    }

    if (!t.step(120, [this] {
            Command1->setText(booCanExecute ? QStringLiteral("Disconnect from Server") : QStringLiteral("Connect to Server"));
        }))
        return;
    // Execute stays disabled even for a connected module: only connect and
    // disconnect enable it.
    if (!t.step(130, [this] { btnExecute->setEnabled(false); }))
        return;
    t.step(140, [this] { mnuPop[2]->setEnabled(booCanExecute); });
}
