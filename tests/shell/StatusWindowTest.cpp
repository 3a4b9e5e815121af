/*
 * Tests for the status window. They check how Add_status filters each line against two levels, one
 * for the window and one for the log file, and how it numbers, stamps, cleans and logs the line.
 * They also cover an unwritable log, the scrollback cap, and the buttons, close box and close-down
 * flag. SetUp fixes the locale, clock, process list and command line, so time stamps and expected
 * texts match on every run. Tests read the box through lines(), which runs the event loop first
 * because added lines reach the box only through it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support/ZiveVizuFakes.h"
#include "runtime/AppInfo.h"
#include "platform/kernel/KernelApp.h"
#include "platform/controls/Scrollback.h"
#include "platform/os/Processes.h"
#include "shell/DevLib.h"
#include "shell/StatusLog.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "support/CaptionsFit.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

using zol::Forms;

namespace {

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // US English gives the "9:05:07 AM" time form that the expected lines spell out.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // With a frozen fake clock, every line gets the same stamp unless a test advances it.
        zoltest::fakeClock();
        // The process list always holds only "bash", so nothing depends on what runs on the
        // machine.
        zol::processListerSeam.set(std::make_unique<zol::FixedProcessLister>(QStringList{"bash"}));
        // No ZOLLOG switch here, so file logging stays off unless a test passes "ZOLLOG=Y".
        zol::App::SetCommand(QStringLiteral("SID=1"));
        modZiveVizu::scriptErrorReports();
    }

    // Forms::Get loads the window when it is not loaded, so the first call in each test creates
    // it.
    static frmStatus& window() { return Forms::Get<frmStatus>(); }
    // The window's lines, newest first, once the window has taken them in.
    static QStringList lines()
    {
        QCoreApplication::processEvents();
        QStringList l = window().txtStatus->toPlainText().split(QLatin1Char('\n'));
        // A trailing newline leaves an empty last piece, and an empty box would give one empty
        // string; dropping it keeps the counts exact.
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    // A line of level L shows when L <= gDiagLevel and is logged when L <= gLogLevel; by default
    // even level 0 passes neither.
    static void setLevels(int level) { DevLib::gDiagLevel = DevLib::gLogLevel = level; }
    // The status log file lands in this folder, which lets a test break it by putting a file in
    // its place.
    static QString logDir() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log"); }
};

}  // namespace

TEST_F(StatusWindow, LinesBelowTheLevelsAreCountedButNeitherShownNorLogged)
{
    // "ZOLLOG=Y" turns file logging on, yet the hidden lines below still never reach the writer.
    zol::App::SetCommand(QStringLiteral("SID=1,ZOLLOG=Y"));
    for (int i = 0; i < 56; ++i)
        window().Add_status(0, QStringLiteral("hidden"));
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(modZOLEXERequired::StatusLogFileName().isEmpty());  // the log writer was never called

    setLevels(0);
    // The caption goes into each log entry, before the ">" that opens the text.
    window().SetCaption(QStringLiteral("ZOLServerTest"));
    // The 250 ms show as the ".25" after the whole seconds "07", while the clock time stays
    // 9:05:07.
    zoltest::fakeClock().advanceMs(250);
    window().Add_status(0, QStringLiteral("Ready"));
    // 0057 is 56 hidden lines plus this one: hidden lines still advance the counter.
    EXPECT_EQ(lines(), QStringList{"0057 9:05:07 AM 07.25    Ready"});
    EXPECT_TRUE(zoltest::readFile(modZOLEXERequired::StatusLogFileName())
                    .endsWith("<>09:05:07<Line>1<M>0057 9:05:07 AM 07.25    ZOLServerTest>Ready<\"\r\n"));

    // The level decides each side on its own; the newest line goes on top.
    DevLib::gLogLevel = -1;
    // A log level of -1 is below level 0, so this line is shown as 0058 but not written to the
    // file.
    window().Add_status(0, QStringLiteral("shown only"));
    DevLib::gLogLevel = 6;
    DevLib::gDiagLevel = 0;
    // Level 6 is above the window's 0 and within the log's 6. The line is counted 0059 in the
    // window and is the file's entry 2, since the file counts only what it writes.
    window().Add_status(6, QStringLiteral("logged only"));
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("0058 ")));
    const QByteArray log = zoltest::readFile(modZOLEXERequired::StatusLogFileName());
    EXPECT_TRUE(log.endsWith("<Line>2<M>0059 9:05:07 AM 07.25    ZOLServerTest>logged only<\"\r\n"));
    EXPECT_FALSE(log.contains("shown only"));
}

TEST_F(StatusWindow, TextsAreCutTrimmedAndCleanedForStatusLinesOnly)
{
    setLevels(9);
    struct Case { QString given; QString shown; };
    // 199 'y' plus "  z" is 202 characters; cutting at 200 leaves 199 'y' and a blank, which
    // trimming removes.
    const Case cases[] = {
        {QString(250, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        {QString(199, QLatin1Char('y')) + QStringLiteral("  z"), QString(199, QLatin1Char('y'))},
        {QStringLiteral("ends in blanks   "), QStringLiteral("ends in blanks")},
        {QStringLiteral("a\tb"), QStringLiteral("a^b")},
        {QStringLiteral("two\r\nlines\u00e9~"), QStringLiteral("two^^lines^~")},
        {QStringLiteral("    "), QString()},
    };
    for (const Case& c : cases) {
        window().Add_status(1, c.given);
        // The prefix "0001 9:05:07 AM 07.00" fills columns 0 to 20, four blanks fill 21 to 24, and
        // the text starts at column 25.
        EXPECT_EQ(lines().first().mid(25), c.shown) << c.given.toStdString();
        EXPECT_EQ(lines().first().mid(21, 4), QStringLiteral("    "));
    }
    // Add_Log keeps the text as given and counts on its own.
    window().Add_Log(1, QStringLiteral("as\tgiven  "));
    // Numbered 0001 after six status lines, and stamped ".00" because the clock never moved.
    EXPECT_EQ(lines().first(), QStringLiteral("0001 9:05:07 AM 07.00    as\tgiven  "));
}

TEST_F(StatusWindow, CounterGrowsPastFourDigits)
{
    for (int i = 0; i < 9999; ++i)
        window().Add_status(5, QStringLiteral("x"));
    setLevels(5);
    window().Add_status(5, QStringLiteral("x"));
    // 9999 hidden lines plus this one give 10000: four digits are a minimum width, not a cap.
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("10000 9:05:07 AM ")));
}

TEST_F(StatusWindow, AnUnwritableLogIsShownOnceInTheWindowAndTrapsNothing)
{
    zol::App::SetCommand(QStringLiteral("SID=1,ZOLLOG=Y"));
    setLevels(9);
    window().Add_status(0, QStringLiteral("first"));
    const QString file = modZOLEXERequired::StatusLogFileName();
    ASSERT_TRUE(QFile::exists(file));
    // A plain file under the folder's name makes every open of the log fail until the folder is
    // back.
    QDir(logDir()).removeRecursively();
    zoltest::writeFile(logDir(), "a file where the folder was");

    window().Add_status(0, QStringLiteral("second"));
    window().Add_status(0, QStringLiteral("third"));
    const QStringList shown = lines();
    // Four lines: first, second, one failure note, and third; the failure on third adds no second
    // note.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("    third")));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("    Status log cannot be written: ")));
    // The note takes 0003, right after second's 0002, so it follows the first failed write.
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("0003 ")));
    EXPECT_EQ(modZiveVizu::fsTrapCount, 0);
    EXPECT_TRUE(modZiveVizu::scriptErrorReports().shown.isEmpty());

    QFile::remove(logDir());
    QDir().mkpath(logDir());
    window().Add_status(0, QStringLiteral("back"));
    const QByteArray log = zoltest::readFile(file);
    EXPECT_TRUE(log.contains(">back<"));
    // The failure note went to the window only; the file gets "back" once the folder exists again.
    EXPECT_FALSE(log.contains("cannot be written"));
}

TEST_F(StatusWindow, TheCloseBoxHidesAndTheProgramsUnloadGoesAhead)
{
    setLevels(9);
    window().Show();
    window().Add_status(0, QStringLiteral("kept"));
    // close() answers false: the close box hides the window and keeps it loaded with its text.
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(Forms::IfLoaded<frmStatus>());
    EXPECT_FALSE(window().Visible());
    window().Show();
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral("kept")));

    // An unload by code goes ahead, unlike the close box.
    EXPECT_TRUE(Forms::Unload(window(), zol::vbFormCode));
    EXPECT_FALSE(Forms::IfLoaded<frmStatus>());
}

TEST_F(StatusWindow, ButtonsRaiseTheLevelsButLoggingStillNeedsASwitch)
{
    window().cmdShowDiag->click();
    window().cmdStartLogging->click();
    EXPECT_EQ(DevLib::gDiagLevel, 9);
    EXPECT_EQ(DevLib::gLogLevel, 9);
    EXPECT_FALSE(window().cmdShowDiag->isEnabled());
    EXPECT_FALSE(window().cmdStartLogging->isEnabled());
    window().Add_status(9, QStringLiteral("not logged"));
    EXPECT_FALSE(QFile::exists(modZOLEXERequired::StatusLogFileName()));

    window().cmdClear->click();
    window().Add_status(9, QStringLiteral("after clear"));
    EXPECT_EQ(lines().size(), 1);
    // After Clear the count goes on: "not logged" took 0001.
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("0002 ")));
}

TEST_F(StatusWindow, AFailedAssertionBecomesAStatusLine)
{
    setLevels(0);
    // Loads the window before the assertion fires, so its line lands in the box that lines()
    // reads.
    window();
    zol::KernelApp().Assertions.Assert(false, QStringLiteral("Len(MH.strCmd) = 2"), QStringLiteral("src"));
    EXPECT_TRUE(lines().first().contains(QStringLiteral("Len(MH.strCmd) = 2")));
}

TEST_F(StatusWindow, WhileClosingDownNothingIsWrittenAndALoadUnloadsAgain)
{
    setLevels(9);
    window().Add_status(0, QStringLiteral("before"));
    modZOLEXERequired::gClosingDown = true;
    window().SetCaption(QStringLiteral("changed"));
    window().Add_status(0, QStringLiteral("after"));
    // While closing down, SetCaption and Add_status change nothing.
    EXPECT_NE(window().Caption(), QStringLiteral("changed"));
    EXPECT_EQ(lines().size(), 1);

    Forms::Unload(window());
    // A Get while closing down does not leave the window loaded.
    Forms::Get<frmStatus>();
    EXPECT_FALSE(Forms::IfLoaded<frmStatus>());
}

TEST_F(StatusWindow, WindowHasItsIconAndTheTextBoxFollowsTheSize)
{
    window().Show();
    EXPECT_FALSE(window().windowIcon().isNull());
    window().resize(800, 400);
    QCoreApplication::processEvents();
    // The original measured the window's outer size.
    const QRect outer = window().frameGeometry();
    // The box is the outer size less 230 twips across and 1130 down, worked through twips so the
    // pixel rounding matches the window's own.
    EXPECT_EQ(window().txtStatus->width(), zol::TwipsToPixels(zol::PixelsToTwips(outer.width()) - 230));
    EXPECT_EQ(window().txtStatus->height(), zol::TwipsToPixels(zol::PixelsToTwips(outer.height()) - 1130));
}

// The marker file also counts at every log line, not only at start-up.
TEST(LoggingMarker, AOneByteMarkerFileForcesLoggingAndRaisesBothLevels)
{
    // No fixture here, so the process list is fixed by hand.
    zol::processListerSeam.set(std::make_unique<zol::FixedProcessLister>(QStringList{"bash"}));
    zoltest::writeFile(qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/LOGGINGON.txt"), "1");
    // Without ZOLLOG, the one-byte marker alone lets this write create the log and sets both
    // levels to 9.
    modZOLEXERequired::WriteLogLine(QStringLiteral("x"));
    EXPECT_EQ(DevLib::gDiagLevel, 9);
    EXPECT_EQ(DevLib::gLogLevel, 9);
    EXPECT_TRUE(QFile::exists(modZOLEXERequired::StatusLogFileName()));
}

TEST_F(StatusWindow, EveryCaptionShowsWhole)
{
    frmStatus& w = window();
    w.show();
    // Joining the clipped-caption notes into one string makes a failure print each caption that
    // does not fit.
    EXPECT_EQ(zoltest::clippedCaptions(w).join('\n').toStdString(), "");
}

// Bursts of lines past the scrollback, each burst cutting the box many
// times: the oldest lines go from the bottom, where one note says how many
// went in all; the newest line stays on top. Clear takes the note with the
// lines, and the next count starts again.
TEST_F(StatusWindow, TheBoxKeepsItsScrollbackWithOneNoteAtTheBottom)
{
    setLevels(9);
    struct Case {
        const char* name;
        qsizetype maxLines, maxChars;
        int burst;  // lines written in one pass of the event loop
        int bursts;
    };
    const Case cases[] = {
        {"lines bind, one burst", 1000, 1'000'000, 5000, 1},
        {"lines bind, many bursts", 1000, 1'000'000, 70, 40},
        {"characters bind", 1'000'000, 50'000, 700, 3},
    };
    // Each line holds about 50 characters before the window's prefix, so in the third case 50,000
    // characters hold far fewer lines than the line cap.
    const auto line = [](long n) { return QStringLiteral("line %1 ").arg(n) + QString(40, QLatin1Char('.')); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing between cases starts each case's dropped count from zero.
        window().cmdClear->click();
        EXPECT_TRUE(lines().isEmpty());
        window().SetScrollback(c.maxLines, c.maxChars);
        // A separate Scrollback gives the note text expected for a dropped count.
        zol::Scrollback bound;
        bound.Set(c.maxLines, c.maxChars);
        long written = 0;
        for (int b = 0; b < c.bursts; ++b) {
            for (int i = 0; i < c.burst; ++i)
                window().Add_status(0, line(++written));
            const QStringList shown = lines();
            EXPECT_LE(shown.size(), c.maxLines);
            EXPECT_LE(window().txtStatus->toPlainText().size(), c.maxChars);
            EXPECT_TRUE(shown.first().endsWith(line(written)));
            // When lines were dropped, the last shown line is the note, so the real lines number
            // size - 1. For example, 1000 shown of 5000 means 999 kept and 4001 dropped.
            const long dropped = shown.size() < written ? written - (shown.size() - 1) : 0;
            EXPECT_EQ(shown.filter(QStringLiteral("older lines removed")).size(), dropped > 0 ? 1 : 0);
            if (dropped > 0) {
                EXPECT_EQ(shown.last(), bound.DroppedLinesNote(dropped));
                // The oldest kept line is the first one not dropped: 4002 in the example above.
                EXPECT_TRUE(shown[shown.size() - 2].endsWith(line(dropped + 1)));
            }
        }
        // Every case writes more than its cap holds.
        EXPECT_LT(lines().size(), written);
    }
}
