#include "platform/os/Termination.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/os/EntryGuard.h"
#include "platform/controls/Forms.h"
#include "runtime/ProgramState.h"

namespace zol {

namespace {

// A hang-up (the terminal closed, the desktop session ending) and Ctrl+C
// end the program as SIGTERM does, with the orderly close-down, not by the
// signal's default action.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = int(std::size(kSignals));

// [0] written by the signal handler, [1] read by the event loop.
int g_pipe[2] = {-1, -1};
QPointer<QSocketNotifier> gNotifier;
// What each signal did before: put back when the handler is uninstalled.
struct sigaction g_before[kSignalCount] = {};
bool g_haveBefore[kSignalCount] = {};
// A termination has left no window loaded: the program is to close down.
bool g_askedToEnd = false;
// The main event loop runs, and a termination that leaves no window loaded
// ends it. Before it runs (during the start) Qt's ask to end a loop would
// stay set, and every modal loop of the rest of the start (a report, a box)
// would return at once, unanswered: the ask is only recorded then.
bool g_mainLoopRuns = false;

// Uninstalled, so the next test installs it afresh.
const ProgramState::Registrar terminationReset{ProgramState::Stage::Modules, [] {
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_haveBefore[i])
            ::sigaction(kSignals[i], &g_before[i], nullptr);
        g_haveBefore[i] = false;
    }
    g_askedToEnd = false;
    g_mainLoopRuns = false;
    delete gNotifier.data();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}};

void onSignal(int)
{
    // Only async-signal-safe calls here: the work runs in the event loop.
    const int saved = errno;
    const char byte = 'T';
    [[maybe_unused]] const auto n = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

void unloadEverything()
{
    Guarded([] {
        Forms::UnloadAll(vbAppTaskManager);
        if (Forms::Count() == 0) {
            g_askedToEnd = true;
            if (g_mainLoopRuns)
                QCoreApplication::exit(0);
        }
    });
}

}  // namespace

bool TerminationAskedToEnd()
{
    return g_askedToEnd;
}

void RunMainLoop()
{
    if (g_askedToEnd)
        return;
    g_mainLoopRuns = true;
    // The application's own loop, which also hands its windows to the
    // accessibility tools.
    QApplication::exec();
    g_mainLoopRuns = false;
}

void InstallTerminationHandler()
{
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);

    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    gNotifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[64];
        while (::read(g_pipe[1], buf, sizeof buf) > 0) {
        }
        unloadEverything();
    });

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], nullptr, &g_before[i]) != 0)
            continue;
        // A hang-up or interrupt that the starter chose to ignore (nohup, a
        // program started in the background) stays ignored.
        if (kSignals[i] != SIGTERM && g_before[i].sa_handler == SIG_IGN)
            continue;
        g_haveBefore[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
    }
}

}  // namespace zol
