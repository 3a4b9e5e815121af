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

TEST(Termination, SigtermUnloadsEveryWindowInLoadOrderThroughTheEventLoop)
{
    unloads().clear();
    InstallTerminationHandler();
    Forms::Get<Window<'B'>>();
    Forms::Get<Window<'A'>>();
    std::raise(SIGTERM);
    EXPECT_TRUE(unloads().isEmpty());  // nothing runs inside the signal handler

    QElapsedTimer t;
    t.start();
    while (Forms::Count() > 0 && t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(unloads(), (QStringList{"frmB 3", "frmA 3"}));
    EXPECT_EQ(Forms::Count(), 0);
}
