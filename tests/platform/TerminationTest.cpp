#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>

#include "platform/controls/Forms.h"
#include "platform/os/Termination.h"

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
    // No event loop runs here: the ask to end it is kept for the program.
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
