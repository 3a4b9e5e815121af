/*
 * Tests the status-log writer. Logging is switched on by ZOLLOG=Y in either case but not by
 * ZOLLOG=Yes, or by a running process whose name starts with WinMine, looked for again only after
 * a minute. Each line is a quoted record of a time value, clock time, line number and message,
 * with inner quotes doubled and a CRLF ending. A failed write (a file in place of the folder, a
 * file-size limit, a FIFO with no reader) is reported through logFailureSeam with the system's
 * reason, nothing is thrown, and a later line tries again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <sys/stat.h>

#include "runtime/AppInfo.h"
#include "platform/os/Processes.h"
#include "shell/StatusLog.h"
#include "shell/modZOLEXERequired.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

using namespace modZOLEXERequired;

namespace {

QString logDir()
{
    // The log folder sits under APPDATA, so the tests follow whatever the test environment sets
    // there.
    return qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log");
}

void noProcesses()
{
    // A fixed process list without WinMine keeps the process switch off, so only the command line
    // decides.
    zol::processListerSeam.set(std::make_unique<zol::FixedProcessLister>(QStringList{"bash", "init"}));
}

}  // namespace

TEST(StatusLog, LowerCaseYSwitchesLoggingOnAndLinesHaveTheirExactForm)
{
    noProcesses();
    // Calling fakeClock fixes the clock, so the stamp in the file name and the times in each line
    // are the same on every run.
    zoltest::fakeClock();
    zol::App::SetCommand(QStringLiteral("SID=1,ZOLLOG=y"));
    // Setting the default locale makes any locale-dependent formatting the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WriteLogLine(QStringLiteral("0001 9:05:07 AM 07.00    ZOLServerTest>Ready"));
    const QString file = StatusLogFileName();
    EXPECT_EQ(file, logDir() + QStringLiteral("/ZOLServerTest_20240305_090507.log"));
    EXPECT_EQ(zoltest::readFile(file),
              QByteArray("\"32707<>09:05:07<Line>1<M>0001 9:05:07 AM 07.00    ZOLServerTest>Ready<\"\r\n"));
    zoltest::fakeClock().advanceMs(250);
    WriteLogLine(QStringLiteral("say \"hi\""));
    // 250 ms later the first field gains ".25" and the line number rises to 2. Each quote inside
    // the message is doubled, so "hi" becomes ""hi"".
    EXPECT_TRUE(zoltest::readFile(file).endsWith("\"32707.25<>09:05:07<Line>2<M>say \"\"hi\"\"<\"\r\n"));
}

TEST(StatusLog, YesDoesNotSwitchLoggingOn)
{
    noProcesses();
    zol::App::SetCommand(QStringLiteral("ZOLLOG=Yes"));
    WriteLogLine(QStringLiteral("x"));
    // The file name exists even though logging is off and no file was made.
    EXPECT_FALSE(StatusLogFileName().isEmpty());  // the stamp is fixed anyway
    EXPECT_FALSE(QFile::exists(StatusLogFileName()));
    // The folders are made at the first call whatever the switches say.
    EXPECT_TRUE(QDir(logDir()).exists());
    EXPECT_TRUE(QDir(qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/UserFiles")).exists());
}

TEST(StatusLog, ProcessSwitchFindsWinMineByItsFirstSevenCharacters)
{
    struct Case { QStringList names; bool found; };
    const Case cases[] = {
        {{"bash", "winmine.exe"}, true},
        {{"WinMineX.exe"}, true},
        {{"WINMINE"}, true},
        {{"WinMin"}, false},
        {{"minesweeper"}, false},
    };
    for (const auto& c : cases) {
        zol::processListerSeam.set(std::make_unique<zol::FixedProcessLister>(c.names));
        EXPECT_EQ(IsProcessRunning(QStringLiteral("WinMine"), 7), c.found) << c.names.join(',').toStdString();
    }
}

TEST(StatusLog, ProcessCheckRunsAgainOnlyAfterAMinute)
{
    noProcesses();
    auto& clock = zoltest::fakeClock();
    WriteLogLine(QStringLiteral("first"));
    // No WinMine process is running and no switch is on, so the first line writes nothing.
    EXPECT_FALSE(QFile::exists(StatusLogFileName()));
    zol::processListerSeam.set(std::make_unique<zol::FixedProcessLister>(QStringList{"winmine.exe"}));
    // The process appears 59 s later, but the check is not repeated within the minute, so the line
    // is still dropped.
    clock.advanceMs(59000);
    WriteLogLine(QStringLiteral("within the minute"));
    EXPECT_FALSE(QFile::exists(StatusLogFileName()));
    // At 61 s the check runs again and finds the process. The file's first line is numbered 1, so
    // lines that were dropped are not counted.
    clock.advanceMs(2000);
    WriteLogLine(QStringLiteral("after it"));
    EXPECT_TRUE(zoltest::readFile(StatusLogFileName()).contains("<Line>1<M>after it<"));
}

TEST(StatusLog, UnwritableLogIsReportedOnceAndNothingIsThrown)
{
    noProcesses();
    zol::App::SetCommand(QStringLiteral("ZOLLOG=Y"));
    QStringList reports;
    logFailureSeam.set([&](const QString& r) { reports << r; });
    WriteLogLine(QStringLiteral("creates the folder"));
    ASSERT_TRUE(QFile::exists(StatusLogFileName()));
    QFile::remove(StatusLogFileName());
    QDir(logDir()).removeRecursively();
    // A plain file now stands where the folder was, so opening the log must fail.
    zoltest::writeFile(logDir(), "a file where the folder was");
    EXPECT_NO_THROW(WriteLogLine(QStringLiteral("lost")));
    EXPECT_NO_THROW(WriteLogLine(QStringLiteral("lost again")));
    // Two lost lines give one report, so the failure is not repeated for each line.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Status log cannot be written: ")));
    // The next line tries again once the folder is back.
    QFile::remove(logDir());
    QDir().mkpath(logDir());
    WriteLogLine(QStringLiteral("back"));
    EXPECT_TRUE(zoltest::readFile(StatusLogFileName()).contains("<M>back<"));
}

// The limit falls where the file is full, or inside the line: either way the
// system's reason is named, and no torn line is left for the next to run on
// from.
TEST(StatusLog, AFullDiskIsReportedWithTheSystemsReasonAndLeavesNoTornLine)
{
    // With a room of 0 the size limit falls at the file's current end. With a room of 10 it falls
    // ten bytes into the new line.
    for (const qint64 room : {0, 10}) {
        SCOPED_TRACE(room);
        // The writer is reset, so the second pass does not inherit the first pass's state or
        // report.
        ResetStatusLogForTests();
        noProcesses();
        zol::App::SetCommand(QStringLiteral("ZOLLOG=Y"));
        QStringList reports;
        logFailureSeam.set([&](const QString& r) { reports << r; });
        WriteLogLine(QStringLiteral("first"));
        const QByteArray before = zoltest::readFile(StatusLogFileName());
        ASSERT_FALSE(before.isEmpty());
        {
            // The limit lasts only for this block and is gone again before the "after" line.
            zoltest::FileSizeLimit limit{rlim_t(before.size() + room)};
            ASSERT_TRUE(limit.ok());
            EXPECT_NO_THROW(WriteLogLine(QStringLiteral("lost")));
        }
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0], QStringLiteral("Status log cannot be written: ") + StatusLogFileName() + " (" +
                                  qt_error_string(EFBIG) + ")");
        // The file is byte for byte what it was, so any part of "lost" that was written has been
        // removed.
        EXPECT_EQ(zoltest::readFile(StatusLogFileName()), before);
        WriteLogLine(QStringLiteral("after"));
        // The next line follows the old content directly with its opening quote, so no fragment
        // sits between them.
        EXPECT_TRUE(zoltest::readFile(StatusLogFileName()).startsWith(before + "\"")) << room;
        // The file is removed, so the next pass starts again from an empty log.
        QFile::remove(StatusLogFileName());
    }
}

// A FIFO where the log belongs has no reader: the line is refused at once,
// not waited on.
TEST(StatusLog, AFifoInPlaceOfTheLogIsRefusedWithoutWaiting)
{
    noProcesses();
    zol::App::SetCommand(QStringLiteral("ZOLLOG=Y"));
    QStringList reports;
    logFailureSeam.set([&](const QString& r) { reports << r; });
    WriteLogLine(QStringLiteral("first"));
    ASSERT_TRUE(QFile::remove(StatusLogFileName()));
    // A FIFO is made where the log file was, and nothing opens it for reading.
    ASSERT_TRUE(zoltest::makeFifo(StatusLogFileName()));
    WriteLogLine(QStringLiteral("lost"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QStringLiteral("Status log cannot be written: ") + StatusLogFileName() + " (" +
                              qt_error_string(ENXIO) + ")");
}

TEST(StatusLog, ZeroPadFillsUpToTheWidth)
{
    // With width 2, "7" becomes "07" and "123" stays unchanged because it is already longer. An
    // empty string becomes "000" at width 3.
    EXPECT_EQ(ZeroPad(QStringLiteral("7"), 2), QStringLiteral("07"));
    EXPECT_EQ(ZeroPad(QStringLiteral("123"), 2), QStringLiteral("123"));
    EXPECT_EQ(ZeroPad(QString(), 3), QStringLiteral("000"));
}
