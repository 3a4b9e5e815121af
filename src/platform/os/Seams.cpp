#include "platform/os/Seams.h"

#include "platform/controls/Forms.h"
#include "runtime/AppInfo.h"
#include "runtime/QuickExit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zol {

// ---- Dialogs -------------------------------------------------------------------

namespace {

QMessageBox::StandardButton toQt(int result)
{
    switch (result) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

}  // namespace

QList<int> ButtonsOf(int style)
{
    switch (style & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QWidget* BlockedWindow(const QWidget* dialog)
{
    const auto shown = [dialog](QWidget* w) {
        return w && w != dialog && w->isVisible() && !w->isMinimized() ? w : nullptr;
    };
    if (QWidget* w = shown(QApplication::activeModalWidget()))
        return w;
    if (QWidget* w = shown(QApplication::activeWindow()))
        return w;
    return shown(Forms::LastActive());
}

void OwnDialog(QWidget& dialog)
{
    Qt::WindowFlags flags = dialog.windowFlags();
    if (!(flags & Qt::CustomizeWindowHint))
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                | Qt::WindowCloseButtonHint;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (flags != dialog.windowFlags())
        dialog.setWindowFlags(flags);

    QWidget* owner = BlockedWindow(&dialog);
    if (!owner || !owner->windowHandle())
        return;
    dialog.winId();  // the window system's window, so it can be told its owner before it shows
    if (QWindow* w = dialog.windowHandle())
        w->setTransientParent(owner->windowHandle());
}

int QtDialogs::MsgBox(const QString& prompt, int buttons, const QString& title)
{
    QMessageBox box;
    OwnDialog(box);
    // What a box says often comes from outside (a server's reason, a file's
    // name): shown as it is, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    box.setWindowTitle(title);
    switch (buttons & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const QList<int> list = ButtonsOf(buttons);
    for (int b : list)
        box.addButton(toQt(b));
    int defaultIndex = (buttons & vbDefaultButton3) ? 2 : (buttons & vbDefaultButton2) ? 1 : 0;
    if (defaultIndex < list.size())
        box.setDefaultButton(toQt(list[defaultIndex]));
    const int answer = box.exec();
    for (int b : list)
        if (toQt(b) == answer)
            return b;
    // Closed by the window's close box: the cancel answer where there is one.
    return list.contains(vbCancel) ? vbCancel : list.first();
}

QString QtDialogs::InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    QInputDialog box;
    OwnDialog(box);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);  // as the message box's text
    box.setTextValue(defaultText);
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

namespace {

QString chosenFile(QFileDialog::AcceptMode mode, const QString& title, const QString& initialPath,
                   const QString& filter)
{
    QFileDialog box(nullptr, title, initialPath, filter);
    OwnDialog(box);
    box.setAcceptMode(mode);
    box.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return box.selectedFiles().constFirst();
}

}  // namespace

QString QtDialogs::SaveFileName(const QString& title, const QString& initialPath, const QString& filter)
{
    return chosenFile(QFileDialog::AcceptSave, title, initialPath, filter);
}

QString QtDialogs::OpenFileName(const QString& title, const QString& initialPath, const QString& filter)
{
    return chosenFile(QFileDialog::AcceptOpen, title, initialPath, filter);
}

Dialogs& dialogs()
{
    return dialogsSeam.get();
}

int MsgBox(const QString& prompt, int buttons, const QString& title)
{
    const AwaitingAnswer asking;
    return dialogs().MsgBox(prompt, buttons, title.isEmpty() ? App::Title() : title);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    const AwaitingAnswer asking;
    return dialogs().InputBox(prompt, title.isEmpty() ? App::Title() : title, defaultText);
}

QString SaveFileName(const QString& title, const QString& initialPath, const QString& filter)
{
    const AwaitingAnswer asking;
    return dialogs().SaveFileName(title, initialPath, filter);
}

// ---- Time spent waiting for the person's answer ----------------------------------

namespace {
struct Answering {
    int open = 0;        // boxes open now, nested ones included
    qint64 sinceMs = 0;  // when the outermost one opened
    qint64 totalMs = 0;  // the spans of the outermost ones that have closed
};
Answering gAnswering;
const ProgramState::Registrar answeringReset{ProgramState::Stage::Modules, [] { gAnswering = Answering(); }};
}  // namespace

AwaitingAnswer::AwaitingAnswer()
{
    if (gAnswering.open++ == 0)
        gAnswering.sinceMs = TheClock().MonotonicMs();
}

AwaitingAnswer::~AwaitingAnswer()
{
    if (gAnswering.open > 0 && --gAnswering.open == 0)
        gAnswering.totalMs += std::max<qint64>(0, TheClock().MonotonicMs() - gAnswering.sinceMs);
}

qint64 AnsweredMs()
{
    return gAnswering.totalMs;
}

// ---- Ending the program ------------------------------------------------------------

void EndProgram(int code)
{
    if (const std::function<void()> before = beforeEndSeam.get()) {
        beforeEndSeam.set(nullptr);
        try {
            before();
        } catch (...) {
        }
    }
    if (const auto& h = endProgramSeam.get())
        h(code);
    QuickExit(code);
}

void EndRecorder::install()
{
    endProgramSeam.set([this](int code) {
        ++calls;
        lastCode = code;
        throw ProgramEnded(code);
    });
}

// ---- Clock -------------------------------------------------------------------------

QDateTime Clock::Now() const
{
    return QDateTime::currentDateTime();
}

namespace {
constexpr qint64 kDayMs = 86400000;

// The offset from UTC of each thread, and the second it was asked in.
thread_local qint64 checkedSecond = std::numeric_limits<qint64>::min();
thread_local qint64 offsetMs = 0;
// Asked again at the next call (on the thread that runs the resets): a test
// may change the zone.
const ProgramState::Registrar localOffsetReset{ProgramState::Stage::Modules, [] {
    checkedSecond = std::numeric_limits<qint64>::min();
    offsetMs = 0;
}};
}  // namespace

// The C library looks at the zone file on every local-time conversion, a
// file-system call each time; the stress test reads the time of day several
// times per request. The offset from UTC is therefore asked once a second
// per thread, so a change of offset still shows within a second.
qint64 LocalMsOfDay(qint64 utcMs)
{
    const qint64 second = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    if (second != checkedSecond) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        checkedSecond = second;
    }
    return ((utcMs + offsetMs) % kDayMs + kDayMs) % kDayMs;
}

double Clock::Timer() const
{
    return LocalMsOfDay(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

qint64 Clock::MonotonicMs() const
{
    static const QElapsedTimer started = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return started.elapsed();
}

void Clock::SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}


Clock& TheClock()
{
    return clockSeam.get();
}

// ---- Launcher ----------------------------------------------------------------------

bool Launcher::StartDetached(const QString& program, const QStringList& arguments,
                             const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}


Launcher& launcher()
{
    return launcherSeam.get();
}

}  // namespace zol
