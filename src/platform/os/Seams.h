#pragma once
// The places where the program meets the person and the machine: message
// boxes, input boxes and file dialogs, ending the process, the clock and the
// program launcher. Each has a real implementation and can be replaced as a
// whole, so tests answer dialogs from a script, record the end of the
// program and move time by hand.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

#include "runtime/ProgramState.h"
#include "runtime/Seam.h"

class QWidget;

namespace zol {

// ---- Message boxes, input boxes, file dialogs --------------------------------

// Buttons and icons of a message box, and its answers, by the original values.
enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512,
    vbSystemModal = 4096,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct DialogRecord {
    QString kind;    // "msgbox", "inputbox", "save", "open"
    QString prompt;  // prompt or dialog title
    QString title;
    int buttons = 0;
    QString answer;  // what the box answered, as text
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int MsgBox(const QString& prompt, int buttons, const QString& title) = 0;
    // Returns the typed text; empty when cancelled.
    virtual QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // Returns the chosen file; empty when cancelled.
    virtual QString SaveFileName(const QString& title, const QString& initialPath, const QString& filter) = 0;
    virtual QString OpenFileName(const QString& title, const QString& initialPath, const QString& filter) = 0;
};

// Real dialogs (Qt). Events keep running while they are open.
class QtDialogs : public Dialogs {
public:
    int MsgBox(const QString& prompt, int buttons, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString SaveFileName(const QString& title, const QString& initialPath, const QString& filter) override;
    QString OpenFileName(const QString& title, const QString& initialPath, const QString& filter) override;
};


// The answers a message box of the style offers, the default first.
QList<int> ButtonsOf(int style);

// The window a dialog shown now blocks: the modal dialog already open, else
// the active window, else the program's window that was active last.
// nullptr when no window of the program is shown.
QWidget* BlockedWindow(const QWidget* dialog);
// Every dialog and message box goes through here before it is shown: it is
// made transient for the window it blocks, so a window manager keeps it
// above that window and brings it back with it, and it offers neither
// minimise nor maximise, which would hide it and leave the window it blocks
// looking dead.
void OwnDialog(QWidget& dialog);

// Real dialogs until a test installs its own.
inline Seam<Dialogs, QtDialogs> dialogsSeam;
Dialogs& dialogs();
inline const ProgramState::Registrar dialogsReset{ProgramState::Stage::Seams, [] { dialogsSeam.set(nullptr); }};

// The original's MsgBox: the title defaults to the program's title.
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = {});
QString InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});
QString SaveFileName(const QString& title, const QString& initialPath, const QString& filter);

// ---- Time spent waiting for the person's answer ------------------------------

// While one lives the program waits for the person: a message box, an input
// box, a file dialog or an error report is open. MsgBox, InputBox and
// SaveFileName hold one while their box is open, and the trap while it
// reports an error.
class AwaitingAnswer {
public:
    AwaitingAnswer();
    ~AwaitingAnswer();
    AwaitingAnswer(const AwaitingAnswer&) = delete;
    AwaitingAnswer& operator=(const AwaitingAnswer&) = delete;
};
// The milliseconds of TheClock's monotonic clock that the program has spent
// waiting for answers, from the opening of the outermost of nested ones to
// its close; one still open counts once it has closed. A wait for a server
// takes what this grew by during its own span off the time it has waited,
// so the server's limit runs only while nobody is being asked: a report
// read for minutes neither ends the wait at once on its answer nor gives
// the server a fresh limit.
qint64 AnsweredMs();

// ---- Ending the program at once ----------------------------------------------

// Thrown by the test hook so that nothing after the end runs. Entry guards
// let it pass; it is never an AppError, so no trap sees it.
struct ProgramEnded : std::exception {
    int code = 0;
    explicit ProgramEnded(int c) : code(c) {}
    const char* what() const noexcept override { return "program ended"; }
};

// End the process at once: no unload steps, no clean-up, no call trace.
[[noreturn]] void EndProgram(int code = 0);
// A routine that runs instead of the process exit; when it returns, the
// process ends anyway. Empty: the real end.
inline Seam<std::function<void(int)>> endProgramSeam;
inline const ProgramState::Registrar endProgramHookReset{ProgramState::Stage::Seams, [] { endProgramSeam.set(nullptr); }};
// Runs first whenever the program ends at once, whoever ends it, so that
// what the user was already told is done (the error log of a report that
// was shown) is not lost to an end that came from an event meanwhile.
// Runs once; its errors are passed over, since ending matters more.
inline Seam<std::function<void()>> beforeEndSeam;
inline const ProgramState::Registrar beforeEndReset{ProgramState::Stage::Seams, [] { beforeEndSeam.set(nullptr); }};
// A hook for tests: counts the calls and throws ProgramEnded.
struct EndRecorder {
    int calls = 0;
    int lastCode = 0;
    void install();
};

// ---- Clock -------------------------------------------------------------------

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const;       // local date and time
    virtual double Timer() const;        // seconds since midnight, with fraction
    virtual qint64 MonotonicMs() const;  // for elapsed time
    virtual void SleepMs(int ms);        // a short pause inside a wait loop
};

inline Seam<Clock> clockSeam;  // the real clock until a test installs its own
Clock& TheClock();
// Milliseconds since local midnight at the given UTC instant.
qint64 LocalMsOfDay(qint64 utcMs);
inline const ProgramState::Registrar clockReset{ProgramState::Stage::Seams, [] { clockSeam.set(nullptr); }};

// ---- Program launcher --------------------------------------------------------

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program with an argument list (never through a shell).
    virtual bool StartDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = {});
};

inline Seam<Launcher> launcherSeam;  // the real launcher until a test installs its own
Launcher& launcher();
inline const ProgramState::Registrar launcherReset{ProgramState::Stage::Seams, [] { launcherSeam.set(nullptr); }};

}  // namespace zol
