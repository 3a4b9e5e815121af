#pragma once
// The error component (source "ZIVEVIZU"): the call trace that every traced
// procedure enters and leaves, the component's settings file DERERERA.INI
// beside the program, the trace sinks (trace log file and circular log), and
// the trap fsERROR with its error records and classes.
//
// The procedures of the program do not call fsPUSH, fsPOP and fsERROR by
// hand: they use the guard of zivevizu/Trace.h, which does it for them.

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <memory>
#include <optional>

#include "runtime/AppError.h"
#include "runtime/Seam.h"
#include "runtime/ProgramState.h"

namespace modZiveVizu {

inline const QString kCrLf = QStringLiteral("\r\n");

// ---- Action codes ---------------------------------------------------------------

// What a traced procedure does after its trap answered.
enum fsACTION : int {
    fsCONTINUE = 0,    // leave through the exit (also any other value and no answer)
    fsRESUME = 1,      // run the failing statement again
    fsRESUMENEXT = 2,  // go on with the statement after it
    fsEND = 4,         // end the program at once
    fsSTOP = 5,        // stop for the debugger, then run the statement again
};
// The trap's answer: an action code, or none (trace and trap off, or the trap
// itself failed), which the procedure treats as fsCONTINUE.
using TrapAnswer = std::optional<int>;

// ---- State of the call trace and the sinks --------------------------------------

inline constexpr int kMaxDepth = 1000;

inline bool fsBYPASS = false;           // trace and trap off; never cleared once set
inline bool fsStarted = false;
inline QStringList fsCallStack;         // 0..1000 once started; 0 is the start line
inline long fsDepth = 0;
inline long fsTraceCount = 0;           // entry and exit lines written
inline QVector<double> fsElapsed;       // ms; entry 0 is the time base
inline double fsPushOverhead = 0;
inline double fsPopOverhead = 0;
inline bool fsDialogActive = false;     // the error dialog is open
inline QString fsDataFolder;            // the user's data folder
inline QString fsLogFolder;             // ends with "/"
inline QString fsAppPath;               // the program's folder, no trailing "/"
inline QString fsLogFile;               // trace log file, later the last error log
inline bool fsInDevEnvironment = false;
inline QString fsExeTag;                // "[<exe>] "
inline QString fsOwnSource;             // source of the program's own errors
// The trace monitor was an outside window found by its title; none can exist
// here, so this stays 0 and the monitor has no sink.
inline qintptr fsMonitorWindow = 0;
inline bool fsWriteToDisk = false;
inline bool fsCaptureToDisk = false;
inline bool fsCircularLog = false;
inline QString fsCircularFile;
inline long fsCircularRecordSize = 0;
inline long fsCircularMaxRecords = 0;
inline long fsCircularSlot = 0;
inline short fsIncludeArguments = 0;    // true is -1
inline short fsIncludeMemory = 0;
inline short fsIncludeResources = 0;
inline short fsIncludeUser = 0;
inline bool fsForceSysInfo = false;

// ---- Error records of the trap ------------------------------------------------

struct ErrorRecord {
    QString Source;
    QString Module;
    QString Procedure;
    long LineNumber = 0;
    long Number = 0;
    QString Description;
    QString Category;
    QString HelpFile;
    long HelpContext = 0;
};

inline std::array<ErrorRecord, 11> fsErrors;  // 0: the trapped error; 1..10 carried in
inline short fsNestedCount = 0;
inline QStringList fsStackCopy;               // 0: " <depth>"; 1..depth: the trace entries
inline QString fsSystemText;

// The error dialog's answer and the comment the user typed into it.
inline short fsAnswer = 0;
inline QString fsUserComment;

// What the last error log handed to the network utility; kept from one error
// to the next.
inline QString fsLastModule;
inline QString fsLastProcedure;
inline QString fsLastLine;
inline QString fsLastNumber;
inline QString fsLastDescription;

// Memory of the trap for the whole run; never reset.
inline long fsTrapCount = 0;
inline QString fsPrevModule;
inline QString fsPrevProcedure;
inline long fsPrevNumber = 0;
inline long fsPrevLine = 0;

// ---- Session values of the error log (filled by the session and the wait loop) ---

inline QString FSTstrCID;
inline QString FSTstrPort;
inline QString FSTstrServer;
inline QString FSTstrUserName;
inline QString FSTstrServerUserName;
inline QString FSTstrUserSite;
inline QString FSTstrUserYear;
inline QString FSTstrUserDiNo;
inline QString FSTstrUserDiName;
inline QString FSTstrHUBVersion;
inline QString FSTstrKeepAliveSeconds;
inline QString FSTstrConnectionWaitTime;
inline QString FSTstrServerDataType;

// ---- Call trace -------------------------------------------------------------------

void fsSTART();
void fsPUSH(const QString& module, const QString& procedure, const QString& arguments);
void fsPOP(const QString& module, const QString& procedure, const QString& arguments);

// One trace line for the top entry; none when the top entry lies beyond
// the trace's 1000 levels.
std::optional<QString> pfTraceLine(double overhead, bool exitLine);
// Hands one line to every active sink.
void pfTraceOut(const QString& line);
void pfAppendLog(const QString& line);
// "00000.0000" with "." whatever the locale.
QString pfFormatTime(double value);
QString pfText(int n);
// The component's box for its own failures.
void pfErr(long number, const QString& place);
QString pfIniName();
QString pfUserTrace();

// ---- Trap --------------------------------------------------------------------------

// The trap. moduleText is the source-file name and CR LF, procedureText the
// procedure text, CR LF and the argument text; pending is the error with
// Line set to the failing statement's number. Records and reports the error
// and answers the action code, or raises the fatal error
// vb::ErrDuplicateOrTooMany on the third trapped error of the run or an exact
// repeat of the previous one.
TrapAnswer fsERROR(const QString& moduleText, const QString& procedureText, const vb::AppError& pending);

short pfErrClass(long number);
QString pfErrClassName(short code);

// The message for an error that reached an entry guard: installed as the
// program's unhandled-error reporter when the component starts.
void pfReportUnhandled(const vb::AppError& e);

// ---- What the trap calls for the report -------------------------------------------

// The error dialog, the system report and the error log with its hand-off,
// as one replaceable piece: tests that are about the trap script all three.
class ErrorReports {
public:
    virtual ~ErrorReports() = default;
    // pfSystemReport: the system report for the error just recorded.
    virtual QString SystemReport();
    // pfShowError: shows the recorded error and answers the button's code.
    virtual TrapAnswer ShowError();
    // pfSendErrorLog: writes the error log and hands it on.
    virtual void SendErrorLog();
};

// The real dialog, report and log until a test installs its own; nullptr
// restores them.
inline zol::Seam<ErrorReports> errorReportsSeam;
ErrorReports& errorReports();

// Whether the error dialog is still on screen. The waits for it end when it
// has gone even if fsDialogActive was left set, so a wait started under the
// dialog's own modal loop cannot hold that loop for ever.
bool pfDialogShowing();
// Lets events run while the error dialog is open.
void pfWaitForDialog();

// ---- Tests ---------------------------------------------------------------------------

// Tests: the component as before its start: trace, sinks, trap memory,
// session values, the real dialog, report and log.
void ResetForTests();
inline const zol::ProgramState::Registrar moduleReset{zol::ProgramState::Stage::Modules, &ResetForTests};

}  // namespace modZiveVizu
