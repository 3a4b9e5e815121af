/*
 * Checks how the splash form reacts to SetSplash calls, its show timer, mouse clicks and closing,
 * and how standard resource pictures are looked up by name. The fixture fakes the clock and
 * records each program end. It also swaps the close-down routine for one that counts its calls,
 * sets gClosingDown and then ends the program, so a test can tell a close-down from a plain
 * unload. Most tests go through set(), which calls SetSplash as start-up does. Clicks are built as
 * Qt mouse events and delivered at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "support/ZiveVizuFakes.h"
#include "platform/controls/StdRes.h"
#include "platform/controls/ZOLProgressMeter.h"
#include "platform/kernel/ZOLTimer.h"
#include "shell/DevLib.h"
#include "shell/ShellLinks.h"
#include "shell/StdResPicture.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

using zol::Forms;

namespace {

// The event is aimed at the widget's centre and sent with sendEvent, so the form's handler has run
// before this returns. A release reports no buttons held, while a press or double click reports
// the left button as held.
void mouse(QWidget* w, QEvent::Type type)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The events of a click and of a double click, as the window system sends them.
void click(QWidget* w)
{
    mouse(w, QEvent::MouseButtonPress);
    mouse(w, QEvent::MouseButtonRelease);
}

// Qt's order for a double click is press, release, double click, release, so the widget also sees
// one full single click first.
void doubleClick(QWidget* w)
{
    click(w);
    mouse(w, QEvent::MouseButtonDblClick);
    mouse(w, QEvent::MouseButtonRelease);
}

class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        zoltest::fakeClock();
        modZiveVizu::scriptErrorReports();
        ended.install();
        // The recorder is installed before the seam is set, so the EndProgram(0) reached through
        // the seam is counted in ended.calls as well as in closeDowns.
        modZOLEXERequired::closeDownSeam.set([this] {
            ++closeDowns;
            modZOLEXERequired::gClosingDown = true;
            zol::EndProgram(0);
        });
    }

    // Forms::Get loads the form when it is absent, so a test that checks for an unload uses
    // loaded(), which only looks.
    static frmSplash& splash() { return Forms::Get<frmSplash>(); }
    static frmSplash* loaded() { return Forms::IfLoaded<frmSplash>(); }
    static int meter() { return splash().ZOLProgressMeter1->Value(); }
    static QString captionLine() { return splash().lblCaption->text(); }
    // A normal call as start-up makes it; returns the caller's per cent.
    static int set(int percent, const QString& caption = QStringLiteral("step"), int add = 0, bool hub = false)
    {
        QString c = caption;
        splash().SetSplash(QStringLiteral("title"), c, percent, add, false, 0, QString(), hub);
        return percent;
    }
    static void clickMeter(int times)
    {
        for (int i = 0; i < times; ++i)
            click(splash().ZOLProgressMeter1);
    }
    static bool statusShown()
    {
        const frmStatus* s = Forms::IfLoaded<frmStatus>();
        return s && s->Visible();
    }

    zol::EndRecorder ended;
    int closeDowns = 0;
};

}  // namespace

TEST_F(Splash, PercentAddAndCap)
{
    // Worked rows: from a meter of 85, add 10 gives 95 whatever per cent is passed. From 95, add
    // 10 gives 105, which is capped to 100. A per cent of 150 is capped the same way.
    struct Case { int meterBefore; int percent; int add; int meterAfter; int written; };
    const Case cases[] = {
        {0, 150, 0, 100, 100},
        {85, 0, 0, 85, 85},
        {85, 0, 10, 95, 95},
        {85, 20, 10, 95, 95},  // add wins over the per cent given
        {95, 10, 0, 10, 10},   // the meter may go back
        {95, 0, 10, 100, 100},
    };
    for (const Case& c : cases) {
        set(c.meterBefore == 0 ? 1 : c.meterBefore);
        EXPECT_EQ(set(c.percent, QStringLiteral("new caption"), c.add), c.written) << c.percent << "+" << c.add;
        EXPECT_EQ(meter(), c.meterAfter);
    }
    EXPECT_EQ(captionLine(), QStringLiteral("new caption"));
    EXPECT_EQ(splash().Caption(), QStringLiteral("title"));
    EXPECT_TRUE(splash().Visible());
    EXPECT_TRUE(splash().tmrShow->Enabled());
}

TEST_F(Splash, NegativePercentClosesEvenWhileBlockedOrClosingDown)
{
    set(20);
    // While blocked, a positive per cent leaves the meter and caption alone but still comes back
    // unchanged. A negative one still unloads the form and is written back as 0.
    frmSplash::BlockStatusMessages(true);
    EXPECT_EQ(set(50, QStringLiteral("ignored")), 50);
    EXPECT_EQ(meter(), 20);
    EXPECT_EQ(set(-1), 0);
    EXPECT_FALSE(loaded());

    // A new load clears the block.
    set(30);
    EXPECT_EQ(meter(), 30);

    // During close-down a positive per cent is ignored and a negative one unloads the form, but it
    // never calls the close-down routine again (closeDowns stays 0).
    modZOLEXERequired::gClosingDown = true;
    frmSplash& s = *loaded();
    QString c = QStringLiteral("x");
    int percent = 60;
    s.SetSplash(QString(), c, percent);
    EXPECT_EQ(s.ZOLProgressMeter1->Value(), 30);
    percent = -5;
    s.SetSplash(QString(), c, percent);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(closeDowns, 0);
}

TEST_F(Splash, WhileClosingDownNothingIsShown)
{
    modZOLEXERequired::gClosingDown = true;
    splash().SetSplash(QStringLiteral("t"), QStringLiteral("c"), 20);
    EXPECT_FALSE(loaded());  // its load unloaded it again
}

TEST_F(Splash, HubModeShowsAHiddenSplashOnlyIfItWasNeverShown)
{
    set(20, QStringLiteral("first"), 0, true);
    EXPECT_TRUE(splash().Visible());
    set(-1);
    set(40, QStringLiteral("hub"), 0, true);
    EXPECT_FALSE(splash().Visible());
    EXPECT_EQ(meter(), 40);
    EXPECT_EQ(captionLine(), QStringLiteral("hub"));
    set(50, QStringLiteral("normal"));
    EXPECT_TRUE(splash().Visible());
}

TEST_F(Splash, WaitModeOneSavesAndModeTwoRestoresOrCloses)
{
    set(85, QStringLiteral("Connecting"));
    QString caption;
    int percent = 0;
    // Mode 1 writes the current caption ("Connecting") into caption and shows the wait text. Mode
    // 2 then puts back that caption and the meter of 85, even though 90 was set in between.
    splash().SetSplash(QString(), caption, percent, 0, false, 1, QStringLiteral("Waiting for server"));
    EXPECT_EQ(caption, QStringLiteral("Connecting"));
    EXPECT_EQ(captionLine(), QStringLiteral("Waiting for server"));
    set(90, QStringLiteral("meanwhile"));
    splash().SetSplash(QString(), caption, percent, 0, false, 2);
    EXPECT_EQ(captionLine(), QStringLiteral("Connecting"));
    EXPECT_EQ(meter(), 85);
    EXPECT_TRUE(loaded());

    // Not visible before mode 1: mode 1 shows it, mode 2 closes it.
    set(-1);
    splash().SetSplash(QString(), caption, percent, 0, false, 1, QStringLiteral("Waiting"));
    EXPECT_TRUE(splash().Visible());
    splash().SetSplash(QString(), caption, percent, 0, false, 2);
    EXPECT_FALSE(loaded());
}

TEST_F(Splash, TheTimerClosesTheSplashOnlyInAutoHideMode)
{
    set(50);
    // Outside auto-hide mode the timer tick only disables the timer. After an auto-hide call at
    // 100 the tick unloads the form, without a close-down.
    splash().tmrShow_Timer();
    EXPECT_TRUE(loaded());
    EXPECT_FALSE(splash().tmrShow->Enabled());
    QString c = QStringLiteral("done");
    int percent = 100;
    splash().SetSplash(QString(), c, percent, 0, true);
    splash().tmrShow_Timer();
    EXPECT_FALSE(loaded());
    EXPECT_EQ(closeDowns, 0);
}

TEST_F(Splash, FifthAndNinthMeterClicksSwitchDiagnosticsOnAndShowTheStatusWindow)
{
    set(20);
    // Four clicks leave the levels alone. The fifth sets both levels to 9 and shows the status
    // window. After hiding it and resetting the levels, clicks six to eight do nothing and the
    // ninth does the same again.
    clickMeter(4);
    EXPECT_EQ(DevLib::gDiagLevel, -1);
    EXPECT_FALSE(statusShown());
    clickMeter(1);
    EXPECT_EQ(DevLib::gDiagLevel, 9);
    EXPECT_EQ(DevLib::gLogLevel, 9);
    EXPECT_TRUE(statusShown());

    Forms::Get<frmStatus>().Hide();
    DevLib::gDiagLevel = DevLib::gLogLevel = 0;
    clickMeter(3);
    EXPECT_FALSE(statusShown());
    clickMeter(1);
    EXPECT_EQ(DevLib::gDiagLevel, 9);
    EXPECT_TRUE(statusShown());
}

TEST_F(Splash, DoubleClickOnTheCaptionLineShowsTheStatusWindowButNotOnTheMeter)
{
    set(20);
    // The press events of a double click on the meter count as meter clicks, but they do not reach
    // five here, so nothing is shown.
    doubleClick(splash().ZOLProgressMeter1);
    EXPECT_FALSE(statusShown());
    doubleClick(splash().lblCaption);
    EXPECT_TRUE(statusShown());
}

TEST_F(Splash, UserCloseDuringStartUpEndsTheProgram)
{
    set(20, QStringLiteral("Connected to ZOLHub..."));
    // A close while start-up runs goes through the close-down routine once, and the program ends
    // once.
    splash().close();
    EXPECT_EQ(closeDowns, 1);
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(Splash, AfterTheProgramClosedItOnceAUserCloseOnlyClosesIt)
{
    set(100);
    set(-1);
    set(20, QStringLiteral("Connecting GL01"));
    splash().close();
    EXPECT_FALSE(loaded());
    EXPECT_EQ(closeDowns, 0);
    EXPECT_EQ(ended.calls, 0);
}

TEST_F(Splash, ATerminationDuringStartUpClosesDownWithoutAnInstalledRoutine)
{
    // With an empty routine the task-manager unload still sets gClosingDown, unloads frmStatus and
    // ends the program, which throws ProgramEnded.
    zol::ReplacedSeam none(modZOLEXERequired::closeDownSeam, {});
    Forms::Get<frmStatus>();
    set(20);
    EXPECT_THROW(Forms::Unload(splash(), zol::vbAppTaskManager), zol::ProgramEnded);
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
    EXPECT_FALSE(Forms::IfLoaded<frmStatus>());
    EXPECT_EQ(ended.calls, 1);
}

TEST_F(Splash, LoadPlacesItAtTheTopCentreWithItsIcon)
{
    splash();
    EXPECT_EQ(splash().Top(), 0);  // 2 twips is less than a pixel
    const int screenWidth = zol::PixelsToTwips(splash().screen()->geometry().width());
    // The tolerance of 15 twips absorbs rounding between pixels and twips.
    EXPECT_NEAR(splash().Left(), (screenWidth - splash().Width()) / 2, 15);
    EXPECT_FALSE(splash().windowIcon().isNull());
}

TEST(StdRes, PicturesByNameWithoutRegardToCase)
{
    // Lookup ignores letter case. A disabled picture, an unknown name and an empty name each
    // return a null pixmap.
    struct Case { QString name; bool disabled; bool found; };
    const Case cases[] = {
        {QStringLiteral("INFO"), false, true},
        {QStringLiteral("talvopalm"), false, true},
        {QStringLiteral("INFO"), true, false},  // no disabled forms here
        {QStringLiteral("NOSUCH"), false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        const QPixmap p = modZOLEXERequired::GetStdResPicture(c.name, false, 0, 1, c.disabled, 16, 16);
        EXPECT_EQ(!p.isNull(), c.found) << c.name.toStdString();
        if (c.found) {
            EXPECT_EQ(p.size(), QSize(16, 16));
        }
    }
    // The picture is scaled to the width and height asked for, here 32 by 24.
    EXPECT_EQ(zol::ResRequest().objGetPicture(QStringLiteral("INFO"), 1, 32, 24, true).size(), QSize(32, 24));
}

TEST(StdRes, SmallIconGoesToTheWindowWithThatHandle)
{
    frmStatus& w = Forms::Get<frmStatus>();
    w.setWindowIcon(QIcon());
    // A handle that matches no loaded window changes nothing, so the icon stays null.
    modZOLEXERequired::SetSmallIconFromStdRes(w.hWnd() + 1000, QStringLiteral("TALVOPALM"));
    EXPECT_TRUE(w.windowIcon().isNull());
    modZOLEXERequired::SetSmallIconFromStdRes(w.hWnd(), QStringLiteral("TALVOPALM"));
    EXPECT_FALSE(w.windowIcon().isNull());
}
