// Windows are placed by their frame: under a real window manager the title
// bar of the status window stands at its Left/Top, on the screen, however
// the window was placed (as start-up places it, while shown, while hidden
// again). The windows run in a child process of this test on a private X
// server with openbox; this process looks at the screen.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/controls/Forms.h"
#include "shell/frmStatus.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "support/X11Display.h"

namespace {

const QString kTitle = QStringLiteral("ZOLServerTest");
constexpr int kLimitMs = zoltest::kHangLimitMs;

QString stepFile(const QString& folder, int step)
{
    return folder + QStringLiteral("/step") + QString::number(step);
}

// The child's side: lets events run until the parent has looked at step n.
bool waitForParent(const QString& folder, int step)
{
    return zoltest::waitUntil([&] { return QFile::exists(stepFile(folder, step)); }, kLimitMs);
}

}  // namespace

namespace {

// The child's part: the windows, on the parent's X server.
void placeWindows(const QString& folder)
{
    const auto report = [](const char* what, const frmStatus& f) {
        std::printf("%s %d %d\n", what, f.Left(), f.Top());
        std::fflush(stdout);
    };

    // As start-up does, then "Show Status Window".
    frmStatus& f = zol::Forms::Get<frmStatus>();
    f.Show();
    f.SetCaption(kTitle);
    f.Move(0, 0, 14000, 12000);
    f.Hide();
    zoltest::settle(200);
    f.Show();
    report("shown", f);
    ASSERT_TRUE(waitForParent(folder, 1));

    // Moved while shown.
    f.Move(1500, 1500);
    report("moved", f);
    ASSERT_TRUE(waitForParent(folder, 2));

    // Moved while hidden, then shown again.
    f.Hide();
    f.SetLeft(3000);
    f.SetTop(2250);
    zoltest::settle(100);
    f.Show();
    report("again", f);
    ASSERT_TRUE(waitForParent(folder, 3));
}

}  // namespace

TEST(FramePlacement, UnderAWindowManagerTheTitleBarStandsAtLeftAndTopOnTheScreen)
{
    // This test started again by itself as the child.
    if (const QString folder = qEnvironmentVariable("ZOL_PLACEMENT_FOLDER"); !folder.isEmpty()) {
        placeWindows(folder);
        return;
    }

    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    const QString folder = zoltest::makeDir(QStringLiteral("placement"));
    QProcess child;
    ASSERT_TRUE(x.startThisTestAgain(child, QStringLiteral("ZOL_PLACEMENT_FOLDER"), folder));

    // The frame reaches its place once the window manager has framed the
    // window; the inner area lies below the title bar.
    const auto frameAt = [&](QPoint at) {
        std::optional<zoltest::X11Display::Placement> p;
        const bool there = zoltest::waitUntil(
            [&] {
                p = x.placement(kTitle);
                return p && p->frame.topLeft() == at && p->inner.top() > p->frame.top();
            },
            kLimitMs);
        if (!there && p)
            ADD_FAILURE() << "frame at " << p->frame.x() << "," << p->frame.y() << ", inner area at " << p->inner.x()
                          << "," << p->inner.y() << "; wanted the frame at " << at.x() << "," << at.y();
        return there;
    };
    const auto next = [&](int step) { zoltest::writeFile(stepFile(folder, step), "go"); };

    EXPECT_TRUE(frameAt({0, 0})) << "as start-up places it";
    next(1);
    EXPECT_TRUE(frameAt({100, 100})) << "moved while shown";
    next(2);
    EXPECT_TRUE(frameAt({200, 150})) << "moved while hidden";
    next(3);

    // A child that ended early is no time-out: what it said tells why.
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(kLimitMs);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString();
    // Left/Top read back where the frame was put.
    EXPECT_TRUE(out.contains(QStringLiteral("shown 0 0\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("moved 1500 1500\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("again 3000 2250\n"))) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

namespace {

// The child's part: a place off the screen's right edge, fitted; Left/Top
// read after the window has stood there a while.
void fitWindow(const QString& folder)
{
    const auto report = [](const char* what, const frmStatus& f) {
        zoltest::settle(500);  // the window manager's last word on the place
        std::printf("%s %d %d\n", what, f.Left(), f.Top());
        std::fflush(stdout);
    };
    frmStatus& f = zol::Forms::Get<frmStatus>();
    f.SetCaption(kTitle);
    f.Move(21000, 1500, 9000, 6000);
    f.Show();
    ASSERT_TRUE(waitForParent(folder, 1));
    report("shown", f);

    // Hidden and shown again.
    f.Hide();
    zoltest::settle(200);
    f.Show();
    ASSERT_TRUE(waitForParent(folder, 2));
    report("again", f);

    // Moved down while shown: the left stays where it was set.
    f.SetTop(3000);
    ASSERT_TRUE(waitForParent(folder, 3));
    report("moved", f);
    ASSERT_TRUE(waitForParent(folder, 4));
}

}  // namespace

// A place where the frame would stand partly off the screen is fitted on
// the screen, and Left/Top keep reading the place set: after a hide and a
// show, and after a move while shown, under a real window manager.
TEST(FramePlacement, AFittedWindowKeepsThePlaceSetInLeftAndTop)
{
    if (const QString folder = qEnvironmentVariable("ZOL_FITTED_FOLDER"); !folder.isEmpty()) {
        fitWindow(folder);
        return;
    }

    const QSize screen(1280, 1024);
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(screen); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString folder = zoltest::makeDir(QStringLiteral("fitted"));
    QProcess child;
    ASSERT_TRUE(x.startThisTestAgain(child, QStringLiteral("ZOL_FITTED_FOLDER"), folder));

    // Framed, with its right edge at the screen's and its top as set.
    const auto fittedAt = [&](int top) {
        std::optional<zoltest::X11Display::Placement> p;
        const bool there = zoltest::waitUntil(
            [&] {
                p = x.placement(kTitle);
                return p && p->inner.top() > p->frame.top() && p->frame.right() == screen.width() - 1 &&
                       p->frame.top() == top;
            },
            kLimitMs);
        if (!there && p)
            ADD_FAILURE() << "frame at " << p->frame.x() << "," << p->frame.y() << ", " << p->frame.width() << " x "
                          << p->frame.height();
        return there;
    };
    const auto next = [&](int step) { zoltest::writeFile(stepFile(folder, step), "go"); };

    EXPECT_TRUE(fittedAt(100)) << "shown";
    next(1);
    EXPECT_TRUE(zoltest::waitUntil([&] { return x.windowShown(kTitle) && fittedAt(100); }, kLimitMs)) << "again";
    next(2);
    EXPECT_TRUE(fittedAt(200)) << "moved";
    next(3);
    next(4);

    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(kLimitMs);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("shown 21000 1500\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("again 21000 1500\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("moved 21000 3000\n"))) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}
