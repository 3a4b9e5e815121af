#pragma once
// The console's command work: the connection routines of the nine modules,
// connect and disconnect, Execute and the command-mode clicks.
//
// The nine connect routines are one routine behind their names: the module
// table gives what sets the modules apart in connecting, closing and
// sending. Every routine is a traced procedure of the console window.

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "connection/ServerModules.h"

class CSocketMgr;
class frmMain;

namespace modZiveVizu {
class Traced;
}

namespace console {

// The command modes, the option buttons of the frame "Command Mode".
enum class CommandMode { Wait, DontWait, Ignore, Single06, UntilDone };

// What sets one module apart in connecting, disconnecting and sending is
// its row of the module table (ServerModules.h): FactsOf("GL01").

// ---- Connection routines ----------------------------------------------------------

// Creates the module's connection object into its holder, hands it the
// server and port, opens the connection, waits up to 30 s for the
// handshake and checks the server's version. A handshake that does not
// complete in time ends the program at once; a server of the wrong version
// closes it down. An open that fails is reported by its own trap and the
// routine leaves without waiting (see OpenConnection). False when no
// connection was opened. Both texts are left unchanged.
bool ConnectTo(const ModuleFacts& module, QString& port, QString& server);
void ConnectToGL01(QString& port, QString& server);
void ConnectToSY01(QString& port, QString& server);
void ConnectToJS01(QString& port, QString& server);
void ConnectToHR01(QString& port, QString& server);
void ConnectToFA01(QString& port, QString& server);
void ConnectToMM01(QString& port, QString& server);
void ConnectToMF01(QString& port, QString& server);
void ConnectToAR01(QString& port, QString& server);
void ConnectToCMDC(QString& port, QString& server);

// Opens (booConnect) or releases the extra SY01 connections, as many as
// "Additional GL Connects" shows, one after another, each awaited as a
// connect routine awaits its own.
void ConnectToSY01X(frmMain& window, QString& port, QString& server, bool& booConnect);

// Opens the connection of a connection object just made (its
// MakeConnection), as step `line` of the routine `t`. False when no
// connection was opened: the session gave no server or port, or the socket
// manager refused the open, as it does when the program's descriptors run
// short. The open's own trap has then reported why; no reply can come, so
// the routine leaves as after an error of its own rather than wait for one,
// and the user can go on once the cause is mended.
bool OpenConnection(modZiveVizu::Traced& t, int line, CSocketMgr& connection);

// Lets events run until the handshake of the connection just opened has
// completed. After more than 30 s (counted from a start rounded to the
// second) it shows "Server Timed Out -  Shutting Down..." and ends the
// program at once.
void WaitForHandshake();

// Lets events run until the module's connected flag is raised, for at most
// as long as the handshake wait; then returns either way.
void WaitForConnected(const ModuleFacts& module);

// Lets events run for the number of seconds (the end rounded to the
// second, so 1 lasts between half a second and one and a half).
void WaitSeconds(long& seconds);

// ---- Connect, disconnect, Execute ---------------------------------------------------

// "Connect to Server" / "Disconnect from Server" and F12. A click while an
// earlier one is still running is ignored.
void Command1_Click(frmMain& window);

// The fields a command carries: command fields 0 to 10 and the message.
struct CommandFields {
    std::array<QString, 11> field;
    QString message;
};
// Which statuses Execute sends, in order, and whether it then waits.
struct SendPlan {
    QStringList statuses;
    bool wait = false;
};
SendPlan PlanSends(const ModuleFacts& module, CommandMode mode, const QString& statusField);
// One command on the module's connection: the header members in their
// order, then Send_To_Server with the object's handle.
void SendCommand(const ModuleFacts& module, CSocketMgr& connection, const CommandFields& fields,
                 const QString& status);

// "E&xecute Command" and its keys.
void btnExecute_Click(frmMain& window);
// The four command-mode options that have click handling: each marks the
// reply done.
void optDontWait_Click();
void optIgnore_Click();
void optSingle06_Click();
void opt06UntilDone_Click();

// The text Execute puts at the caret of the results window when no reply
// closed the wait in time.
inline const QString kServerTimesOut = QStringLiteral("Server timesout retrieving values");

// What Execute shows when the connection it waits on has ended: the module
// and the socket manager's report, which names the connection.
inline QString ConnectionClosedText(const QString& module, const QString& endText)
{
    return QStringLiteral("No reply can come from ") + module + QStringLiteral(": ") + endText;
}

}  // namespace console
