#pragma once
// The nine application-server modules and everything that sets one apart
// from another: one row per module, in the order of the console's server
// list. The console's list, look-ups, saved fields, connect and send
// routines and the connection classes all read their module's facts here.

#include <QString>
#include <array>
#include <memory>
#include <span>

class CSocketMgr;

// In the order of the console's server list; the table's rows follow it.
enum class ServerModule { GL01, SY01, HR01, FA01, MM01, JS01, AR01, CMDC, MF01 };

struct ModuleFacts {
    ServerModule id;
    const char* module;  // "GL01": the server-list text and the prefix of its setting keys

    // ---- The console's server list and look-ups ----
    const char* listCode;      // "G": the item code of its server-list item
    const char* lookupApp;     // application and module by which its server
    const char* lookupModule;  //   address and port are looked up
    const char* defaultPort;   // handed to the port look-up as its default
    bool offers06;             // the two status-06 command modes are enabled for it
    // Defaults of fields 0 to 3 (Task App, Task Module, Task Task, Database)
    // when the module has no saved value.
    std::array<const char*, 4> fieldDefaults;

    // ---- Connecting, disconnecting and sending (the console) ----
    const char* connectProcedure;  // "Sub ConnectToGL01"
    // The status line after the handshake wait, followed by the ready flag
    // ("True"/"False"); null for none.
    const char* readyLine;
    bool securityFirst;        // the security request before the look-ups
    bool portFromCommandLine;  // the command-line "Port" replaces the default port
    bool addressLookup;        // false: the session's own server address
    bool connectTwice;         // "Connect T&wice" opens it a second time
    bool pauseBeforeRelease;   // between the two opens: close, pause, release (else close, release, pause)
    const char* lineBeforeFirst;  // followed by the port, "<server>" and the server; null for none
    const char* lineAfterFirst;   // null for none
    const char* lineStartSecond;  // null for none
    // Its disconnect leaves quietly on an error after the close, and
    // ignores an error of the close itself.
    bool quietDisconnect;
    bool allModes;         // the three "Ignore status" modes act as such (else as "Wait for a response")
    const char* encrypt;   // the Encrypt letter of its commands
    bool sendsStorage;     // its commands carry Database, RecSize and NumRecs

    // ---- The connection class: where it differs from the common rules ----
    // A row states only what differs from the common class's rule.
    const char* traceSource = "CSocketMgr";                 // the source of its traces and traps
    const char* connectErrorSource = "CSocketMgr:MakeConnection";  // of errors 3000 and 3001
    bool tracesErrorInfo = true;  // false: the socket manager's error events reach nothing
    enum class Validation {
        None,            // nothing is sent; the ready reply itself raises booReceivedReady
        Session,         // the session identifier and sessionSuffix
        SessionAndUser,  // ... followed by the district number and the server user name
    };
    Validation validation = Validation::Session;
    const char* sessionSuffix = "";  // after the session identifier at the head of the validation
    // Stress-test parts: the timings, the "ConnectGL01X" lines, the
    // ReceivedReady member, ConnectSucceed, and the command-02 case.
    bool stress = false;
    bool status00CrLf = false;    // the status-00 "Server Status" line ends with CR LF
    bool response00CrLf = false;  // the status-00 "Server Response" line ends with CR LF
    bool status01CrLf = false;    // the status-01 result line ends with CR LF
    enum class Status06 {
        Resend,    // in "send 06 until no more" asks for the rest, else shows it; the wait ends
        ShowOnly,  // always shown, never answered; the wait ends
        Ignore,    // as status 05: nothing, the wait goes on
    };
    Status06 status06 = Status06::Resend;
    int recordShortBy = 0;    // a listed record is this many characters shorter than the record size
    bool rawAtCaret = false;  // records go in at the raw-data box's caret, not at its end

    // ---- The module's connection object (its program-wide holder) ----
    // A new one in its place, the one it holds (or null), and dropping it.
    std::shared_ptr<CSocketMgr> (*create)();
    std::shared_ptr<CSocketMgr> (*object)();
    void (*release)();

    QString Module() const { return QString::fromLatin1(module); }
    QString ConnectedText() const { return Module() + QStringLiteral(" Connected"); }
    QString NotConnectedText() const { return Module() + QStringLiteral(" Not Connected"); }
    // The module's connected flag (libMain).
    bool Connected() const;
};

// The rows in server-list order (place 1 first).
std::span<const ModuleFacts> ServerModules();
const ModuleFacts& FactsOf(ServerModule module);
// The row of a module by name ("GL01"), or null.
const ModuleFacts* FactsOf(const QString& module);

// The module's connected flag: raised by its connection object on the
// connected reply, lowered by the console.
void SetConnected(ServerModule module, bool connected);
bool IsConnected(ServerModule module);
