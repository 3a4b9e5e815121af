// The connection routines of the console window, the handshake wait, the
// pause, and the parts of Execute that do not need the window: which
// statuses a mode sends, one send, and the command-mode clicks.

#include "console/Connections.h"

#include <QCoreApplication>
#include <cmath>

#include "connection/CSocketMgr.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "session/SessionRequests.h"
#include "shell/Wait.h"
#include "shell/frmStatus.h"
#include "shell/ShellLinks.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace console {

namespace {

const QString kForm = QStringLiteral("frmMain");

// The handshake wait lets events run on every pass and pauses this long
// between passes, so that it does not spin.
constexpr int kPassMs = 10;
constexpr double kHandshakeSeconds = 30;

double monotonicSeconds()
{
    return zol::TheClock().MonotonicMs() / 1000.0;
}

// The seconds a wait for a server has lasted, less the time the program
// spent meanwhile waiting for the person's answer (an error report, a
// message box; see zol::AnsweredMs): events run inside the wait, and a
// report shown from one of them stays open as long as the user reads it.
// The server neither loses its time to the reading nor gets a fresh limit
// from each report.
class ServerWait {
public:
    explicit ServerWait(double startSeconds) : m_start(startSeconds), m_answeredMs(zol::AnsweredMs()) {}
    double seconds() const { return monotonicSeconds() - m_start - double(zol::AnsweredMs() - m_answeredMs) / 1000.0; }

private:
    double m_start;
    qint64 m_answeredMs;
};

using libMain::statusLine;

}  // namespace

// ---- Connection routines ----------------------------------------------------------

bool OpenConnection(Traced& t, int line, CSocketMgr& connection)
{
    return t.step(line, [&] { connection.MakeConnection(); }) && connection.Handle() != 0;
}

namespace {

// The steps of a connect routine once its connection is opening: the wait
// for the handshake, the module's status line and the version check. False
// when the connection ended before its handshake was through.
bool awaitReady(Traced& t, const ModuleFacts& module, CSocketMgr& connection)
{
    bool ready = false;
    if (!t.step(60, [&] { ready = WaitForHandshake(&connection); }))
        return true;
    if (!ready)
        return false;
    // A module whose ready reply ends the handshake wait (SY01) reports
    // itself connected on the reply after it; what the console shows next
    // follows that flag, so it waits for it too, as long again at most.
    if (module.validation == ModuleFacts::Validation::None &&
        !t.step(65, [&] { WaitForConnected(module, &connection); }))
        return true;
    if (module.readyLine && !t.step(70, [&] {
            statusLine(QString::fromLatin1(module.readyLine) +
                       (DevLib::booReceivedReady ? QStringLiteral("True") : QStringLiteral("False")));
        }))
        return true;
    bool mismatch = false;
    if (!t.step(80, [&] { mismatch = modZOLEXERequired::CheckServerVersion(false); }) || !mismatch)
        return true;
    if (!t.step(90, [] {
            zol::MsgBox(QStringLiteral("ERROR: Server Version mismatch - Exiting!"), zol::vbCritical | zol::vbOKOnly,
                        QStringLiteral("ZOLServerTest"));
        }))
        return true;
    t.step(100, [] { modZOLEXERequired::RequestCloseDown(); });
    return true;
}

}  // namespace

bool ConnectTo(const ModuleFacts& module, QString& port, QString& server)
{
    Traced t(kForm, QString::fromLatin1(module.connectProcedure),
             [&] { return Args().add("port", port).add("server", server); });
    std::shared_ptr<CSocketMgr> connection;
    if (!t.step(10, [&] { connection = module.create(); }) || !t.step(20, [&] { connection->server(server); }) ||
        !t.step(30, [&] { connection->port(port); }))
        return false;
    DevLib::booReceivedReady = false;
    if (!OpenConnection(t, 50, *connection))
        return false;
    return awaitReady(t, module, *connection);
}

void ConnectToGL01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("GL01")), port, server); }
void ConnectToSY01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("SY01")), port, server); }
void ConnectToJS01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("JS01")), port, server); }
void ConnectToHR01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("HR01")), port, server); }
void ConnectToFA01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("FA01")), port, server); }
void ConnectToMM01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("MM01")), port, server); }
void ConnectToMF01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("MF01")), port, server); }
void ConnectToAR01(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("AR01")), port, server); }
void ConnectToCMDC(QString& port, QString& server) { ConnectTo(*FactsOf(QStringLiteral("CMDC")), port, server); }

bool WaitForHandshake(CSocketMgr* awaited)
{
    // The start is rounded to the second, so the limit falls between 29.5
    // and 30.5 seconds from here, not counting the time spent on reports
    // and boxes meanwhile.
    const ServerWait waited(std::nearbyint(monotonicSeconds()));
    while (!DevLib::booReceivedReady) {
        QCoreApplication::processEvents();
        if (!DevLib::booReceivedReady && awaited && awaited->ConnectionEnded())
            return false;
        if (waited.seconds() > kHandshakeSeconds) {
            zol::MsgBox(QStringLiteral("Server Timed Out -  Shutting Down..."), zol::vbOKOnly);
            // At once: no close-down, nothing saved.
            zol::EndProgram(1);
        }
        if (!DevLib::booReceivedReady)
            zol::TheClock().SleepMs(kPassMs);
    }
    return true;
}

void WaitForConnected(const ModuleFacts& module, CSocketMgr* awaited)
{
    const ServerWait waited(monotonicSeconds());
    while (!module.Connected() && !(awaited && awaited->ConnectionEnded()) && waited.seconds() <= kHandshakeSeconds) {
        QCoreApplication::processEvents();
        if (!module.Connected())
            zol::TheClock().SleepMs(kPassMs);
    }
}

void WaitSeconds(long& seconds)
{
    modZOLEXERequired::WaitSeconds(seconds);
}

// ---- Sending ----------------------------------------------------------------------

SendPlan PlanSends(const ModuleFacts& module, CommandMode mode, const QString& statusField)
{
    if (module.allModes) {
        switch (mode) {
        case CommandMode::Ignore:
            return {{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}, false};
        case CommandMode::Single06:
        case CommandMode::UntilDone:
            return {{QStringLiteral("06")}, true};
        default:
            break;
        }
    }
    return {{statusField}, mode != CommandMode::DontWait};
}

void SendCommand(const ModuleFacts& module, CSocketMgr& connection, const CommandFields& fields,
                 const QString& status)
{
    zol::ZOLSocketManager* sockets = connection.SocketMgr();
    if (!sockets)
        vb::Raise(vb::ErrObjectNotSet);
    const auto& f = fields.field;
    sockets->Task_App(f[0]);
    sockets->Task_Module(f[1]);
    sockets->Task_Task(f[2]);
    if (module.sendsStorage)
        sockets->Database(f[3]);
    sockets->RecName(f[4]);
    sockets->cmd(f[5]);
    sockets->OptionIn(f[6]);
    sockets->status(status);
    sockets->Encrypt(QString::fromLatin1(module.encrypt));
    sockets->Message(fields.message);
    if (module.sendsStorage) {
        sockets->RecSize(f[9]);
        sockets->NumRecs(f[10]);
    }
    sockets->Send_To_Server(QString::number(connection.Handle()));
}

// ---- Command-mode clicks ------------------------------------------------------------

namespace {
void markReplyDone(const char* procedure)
{
    Traced t(kForm, QString::fromLatin1(procedure), [] { return Args(); });
    t.step(10, [] { libMain::booResultsDone = true; });
}
}  // namespace

void optDontWait_Click() { markReplyDone("Sub optDontWait_Click"); }
void optIgnore_Click() { markReplyDone("Sub optIgnore_Click"); }
void optSingle06_Click() { markReplyDone("Sub optSingle06_Click"); }
void opt06UntilDone_Click() { markReplyDone("Sub opt06UntilDone_Click"); }

}  // namespace console
