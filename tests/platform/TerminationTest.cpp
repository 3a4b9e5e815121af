#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <csignal>

#include "platform/controls/Forms.h"
#include "platform/os/Termination.h"
#include "support/WaitUntil.h"

using namespace zol;

namespace {

QStringList& unloads()
{
    static QStringList u;
    return u;
}

template <char C>
class Window : public FormBase {
public:
    Window() : FormBase(QStringLiteral("frm") + QChar(C)) {}

protected:
    void Form_QueryUnload(int&, int UnloadMode) override { unloads() << QStringLiteral("%1 %2").arg(Name()).arg(UnloadMode); }
};

}  // namespace

class TerminationSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignal, UnloadsEveryWindowInLoadOrderThroughTheEventLoop)
{
    unloads().clear();
    InstallTerminationHandler();
    EXPECT_FALSE(TerminationAskedToEnd());
    Forms::Get<Window<'B'>>();
    Forms::Get<Window<'A'>>();
    std::raise(GetParam());
    EXPECT_TRUE(unloads().isEmpty());  // nothing runs inside the signal handler

    QElapsedTimer t;
    t.start();
    while (Forms::Count() > 0 && t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(unloads(), (QStringList{"frmB 3", "frmA 3"}));
    EXPECT_EQ(Forms::Count(), 0);
    // No main loop runs here: the ask to close down is only recorded.
    EXPECT_TRUE(TerminationAskedToEnd());
}

// During the start no main loop runs: a termination that leaves no window
// loaded must not end the loops of the start's later reports and boxes,
// and the main loop is then not run at all.
TEST(Termination, BeforeTheMainLoopRunsItIsOnlyRecorded)
{
    InstallTerminationHandler();
    std::raise(SIGTERM);
    ASSERT_TRUE(zoltest::waitUntil(TerminationAskedToEnd));

    QEventLoop later;  // a box's loop, say
    QTimer::singleShot(0, &later, [&] { later.exit(7); });
    EXPECT_EQ(later.exec(), 7);  // not ended unanswered

    bool ran = false;
    QObject context;  // the loop not run, nothing of this test is left queued
    QTimer::singleShot(0, &context, [&] {
        ran = true;
        QCoreApplication::exit(0);
    });
    RunMainLoop();
    EXPECT_FALSE(ran);
}

TEST(Termination, OnceTheMainLoopRunsATerminationEndsIt)
{
    InstallTerminationHandler();
    Forms::Get<Window<'A'>>();
    bool timedOut = false;
    QTimer guard;
    // Not left queued for a later test should the loop not run.
    QTimer::singleShot(0, &guard, [] { std::raise(SIGTERM); });
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(30000);
    RunMainLoop();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(Forms::Count(), 0);
    EXPECT_TRUE(TerminationAskedToEnd());
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, TerminationSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

// A hang-up that the program was started with ignored (nohup) stays
// ignored; one that was not ends the program as SIGTERM does.
TEST(Termination, AHangUpStartedIgnoredStaysIgnored)
{
    struct sigaction ignore = {}, before = {}, now = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    InstallTerminationHandler();
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    ::sigaction(SIGHUP, &before, nullptr);
}
