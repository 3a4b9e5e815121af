// Execute: the command in the command fields and the message box goes to
// the selected module, in the chosen command mode; in the modes that wait,
// the console waits for the reply to be marked done.

#include <QLineEdit>
#include <QRadioButton>

#include "connection/CSocketMgr.h"
#include "console/Connections.h"
#include "console/ModuleTable.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "shell/Wait.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace console {

namespace {

// The wait Execute asks for; the wait itself takes at least the session's
// connection wait time.
constexpr long kExecuteWaitSeconds = 180;

CommandMode modeOf(const frmMain& window)
{
    if (window.optDontWait->isChecked())
        return CommandMode::DontWait;
    if (window.optIgnore->isChecked())
        return CommandMode::Ignore;
    if (window.optSingle06->isChecked())
        return CommandMode::Single06;
    if (window.opt06UntilDone->isChecked())
        return CommandMode::UntilDone;
    return CommandMode::Wait;
}

CommandFields fieldsOf(const frmMain& window)
{
    CommandFields f;
    for (int i = 0; i < int(f.field.size()); ++i)
        f.field[i] = window.ztbServerCommands[i]->Text();
    f.message = window.rtbMessage->text();
    return f;
}

}  // namespace

void btnExecute_Click(frmMain& window)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub btnExecute_Click"), [] { return Args(); });
    if (!t.step(10, [&] { window.rtbRawResults->SetText(QStringLiteral(" ")); }))
        return;
    const ModuleFacts* module = nullptr;
    if (!t.step(20, [&] { module = FindModuleByListCode(window.zdlServer->ItemCode(window.zdlServer->SelectedIndex())); }))
        return;
    // The selected module's own flag decides; nothing is sent to a module
    // that is not connected.
    if (!module || !module->Connected())
        return;
    const ModuleFacts& work = *module;
    libMain::booResultsDone = false;

    SendPlan plan;
    if (!t.step(30, [&] { plan = PlanSends(work, modeOf(window), window.ztbServerCommands[7]->Text()); }))
        return;
    for (const QString& status : plan.statuses) {
        if (!t.step(40, [&] {
                const std::shared_ptr<CSocketMgr> connection = work.object();
                if (!connection)
                    vb::Raise(vb::ErrObjectNotSet);
                SendCommand(work, *connection, fieldsOf(window), status);
            }))
            return;
    }
    if (!plan.wait)
        return;

    // The reply can only come on the connection just sent on: once the
    // socket manager has reported its end (after every reply that came
    // before it), waiting on would only keep every window disabled.
    const std::weak_ptr<CSocketMgr> sentOn = work.object();
    const auto ended = [&sentOn] {
        const std::shared_ptr<CSocketMgr> c = sentOn.lock();
        return c && c->ConnectionEnded();
    };
    bool answered = false;
    if (!t.step(50, [&] {
            long seconds = kExecuteWaitSeconds;
            answered = modZOLEXERequired::ServerResponse(libMain::booResultsDone, true, seconds, nullptr, true,
                                                         QStringLiteral("FRMSPLASH"), QStringLiteral("NOFORM2"),
                                                         QStringLiteral("NOFORM3"), QStringLiteral("NOFORM4"),
                                                         QString(), false, false, ended);
        }))
        return;
    if (answered)
        return;
    if (const std::shared_ptr<CSocketMgr> closed = sentOn.lock(); closed && closed->ConnectionEnded()) {
        // The module's flags stay: Disconnect closes what is left, and a
        // connect opens a new connection.
        t.step(70, [&] {
            const QString text = ConnectionClosedText(work.Module(), closed->ConnectionEndText());
            zol::Forms::Get<frmStatus>().Add_status(0, text);
            zol::MsgBox(text, zol::vbExclamation | zol::vbOKOnly);
        });
        return;
    }
    t.step(60, [&] { window.rtbServerResponse->ReplaceSelection(kServerTimesOut); });
}

}  // namespace console
