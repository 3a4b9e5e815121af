// The call trace, the settings file and the trace sinks.

#include <QLocale>
#include <QRegularExpression>
#include <clocale>

#include "ZiveVizuTestSupport.h"

using namespace modZiveVizu;
using zvtest::ZiveVizuTest;

namespace {

// Enters `levels` nested traced procedures and runs `atBottom` in the last.
void nest(int levels, const std::function<void()>& atBottom)
{
    // Each level names its procedure after its own count, so the outermost is "Sub Level<levels>"
    // and the innermost, where `atBottom` runs, is "Sub Level1"; the argument lambda captures
    // `levels` by reference, which is fine because it lives for the whole call.
    Traced t(QStringLiteral("modLevel"), QStringLiteral("Sub Level%1").arg(levels),
             [&] { return Args().add("n", levels); });
    // Recursing before `atBottom` means all `levels` Traced objects are alive at the bottom; their
    // destructors then leave them innermost first.
    if (levels > 1)
        nest(levels - 1, atBottom);
    else
        atBottom();
}

}  // namespace

TEST_F(ZiveVizuTest, StackEntriesAtDepthOneAndFourAndEmptyAfterLeaving)
{
    {
        Traced main("libMain", "Sub Main");
        {
            Traced a("frmMain", "Sub Form_Load");
            Traced b("frmMain", "Sub Command1_Click");
            Traced c("CSocketMgr", "Function MakeConnection", [] { return Args().add("plngHandle", 7); });
            // Four live Traced objects give depth 4; entries are stored at the depth index, so
            // slot 0 is left for the start banner.
            EXPECT_EQ(fsDepth, 4);
            EXPECT_EQ(fsCallStack[1], QStringLiteral(" 1 : libMain : Sub Main : ()"));
            // An entry is " <depth> : " followed by depth-1 tabs and then "module : procedure :
            // (args)"; depth 4 gives three tabs.
            EXPECT_EQ(fsCallStack[4], QStringLiteral(" 4 : \t\t\tCSocketMgr : Function MakeConnection : (plngHandle=7)"));
        }
        // Leaving the block destroys c, b and a in reverse order, so each exit matches the top
        // entry and clears its slot.
        EXPECT_EQ(fsDepth, 1);
        EXPECT_TRUE(fsCallStack[2].isEmpty());
    }
    EXPECT_EQ(fsDepth, 0);
    EXPECT_TRUE(fsCallStack[1].isEmpty());
}

TEST_F(ZiveVizuTest, MismatchedExitResetsTheDepthAndTheNextEntryStartsAtOne)
{
    // An exit whose module and procedure differ from the top entry resets the depth to 0 instead
    // of popping one level.
    fsPUSH("libMain", "Sub Main", "()");
    fsPUSH("frmMain", "Sub Form_Load", "()");
    fsPOP("libMain", "Sub Main", "()");  // the inner procedure left without its exit
    EXPECT_EQ(fsDepth, 0);
    // The reset clears nothing, so the stale entry stays until a later entry at depth 2 overwrites
    // it.
    EXPECT_EQ(fsCallStack[2], QStringLiteral(" 2 : \tfrmMain : Sub Form_Load : ()"));  // left in place

    fsPUSH("modX", "Sub Y", "()");
    EXPECT_EQ(fsDepth, 1);
    EXPECT_EQ(fsCallStack[1], QStringLiteral(" 1 : modX : Sub Y : ()"));
    // The argument text takes no part in the match.
    fsPOP("modX", "Sub Y", "(other)");
    EXPECT_EQ(fsDepth, 0);
}

// The stack keeps slots 0 to 1000, so at depth 1001 the innermost "Sub Level1" entry is counted
// and tabbed but neither stored nor written.
TEST_F(ZiveVizuTest, DepthBeyondAThousandIsNotStoredButCountsAndComesBack)
{
    // kTraceLogOn turns on the disk trace, so the log can show which lines were written.
    writeIni(zvtest::kTraceLogOn);
    makeLogFolder();
    nest(1001, [] {
        EXPECT_EQ(fsDepth, 1001);
        EXPECT_EQ(fsCallStack.size(), 1001);
        EXPECT_EQ(fsTraceCount, 1001);  // advanced for the unstored entry too
        // Slot 1000 holds depth 1000, which is Level2, with 999 tabs.
        EXPECT_EQ(fsCallStack[1000], QStringLiteral(" 1000 : ") + QString(999, QLatin1Char('\t'))
                                         + QStringLiteral("modLevel : Sub Level2 : (n=2)"));
    });
    EXPECT_EQ(fsDepth, 0);
    // One count for each entry and each exit: 1001 + 1001.
    EXPECT_EQ(fsTraceCount, 2002);
    // The banner and 1000 entry and 1000 exit lines, each followed by an empty line.
    EXPECT_EQ(traceLog().count(QStringLiteral("\r\n\r\n")), 2001);
    EXPECT_FALSE(traceLog().contains(QStringLiteral("Sub Level1 :")));
}

TEST_F(ZiveVizuTest, WithoutSettingsFileNothingIsWrittenButTheStartIsComplete)
{
    // A fixed clock makes the banner time predictable.
    zoltest::fakeClock().SetNow(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    {
        Traced t("libMain", "Sub Main");
        t.step(1, [] {});
    }
    EXPECT_TRUE(fsStarted);
    // The banner is stored even with no settings file, with the date as month-day-year.
    EXPECT_EQ(fsCallStack[0], QStringLiteral("ZiveVizu(tm) : Program START <03-07-2024, 14:05:09>"));
    EXPECT_EQ(fsDataFolder, qEnvironmentVariable("APPDATA") + QStringLiteral("/zol"));
    EXPECT_EQ(fsLogFolder, logFolder());
    EXPECT_EQ(fsAppPath, programFolder);
    EXPECT_EQ(fsOwnSource, QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(fsExeTag, QStringLiteral("[ZOLServerTest] "));
    // Without a settings file every sink and include flag stays off; the trace count does not move
    // and no file is created.
    EXPECT_FALSE(fsCircularLog || fsWriteToDisk || fsCaptureToDisk);
    EXPECT_EQ(fsIncludeArguments | fsIncludeMemory | fsIncludeResources | fsIncludeUser, 0);
    EXPECT_EQ(fsTraceCount, 0);
    EXPECT_EQ(fsMonitorWindow, 0);
    EXPECT_TRUE(filesUnder(qEnvironmentVariable("APPDATA")).isEmpty());
}

TEST_F(ZiveVizuTest, TraceLogTakesCaseFreeKeysAndAnEmptyLineAfterEachLine)
{
    // Section and key names are matched without regard to case, and spaces around '=' are allowed.
    writeIni("[LOG FILE]\r\nwrite to disk = 1\r\ncapture TO disk=1\r\n"
             "[INCLUDE]\r\nresources=0\r\nMEMORY=0\r\nuser=0\r\n");
    makeLogFolder();
    zoltest::fakeClock().SetNow(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    {
        Traced t("libMain", "Sub Main", [] { return Args().add("strCmd", "x"); });
        // The 12500 ms spent inside the procedure shows up in the exit line as 00001.2500.
        zoltest::fakeClock().advanceMs(12500);
    }
    EXPECT_EQ(fsLogFile, logFolder() + QStringLiteral("guierrplainx1.log"));
    // Each line carries the program tag, a five-digit sequence number, the elapsed time and an
    // arrow (-> for entry, <- for exit), and is followed by an empty line.
    EXPECT_EQ(traceLog(),
              QStringLiteral("[ZOLServerTest] 03-07-2024 14:05:09 - start ZiveVizu client v6.6 (Qt 6 builds) data capture\r\n\r\n"
                             "[ZOLServerTest] [00001] [00000.0000] ->libMain : Sub Main : (strCmd=x)\r\n\r\n"
                             "[ZOLServerTest] [00002] [00001.2500] <-libMain : Sub Main : (strCmd=x)\r\n\r\n"));
}

TEST_F(ZiveVizuTest, TraceLogNeedsBothKeys)
{
    // Capture alone is on, so lines are numbered and built but not written out.
    writeIni("[log file]\r\nCapture To Disk=1\r\nWrite To Disk=0\r\n");
    makeLogFolder();
    { Traced t("libMain", "Sub Main"); }
    EXPECT_TRUE(fsCaptureToDisk);
    EXPECT_EQ(fsTraceCount, 2);  // a sink is on, so lines are built ...
    EXPECT_TRUE(filesUnder(logFolder()).isEmpty());  // ... but none is written
}

TEST_F(ZiveVizuTest, WithoutArgumentsTheLineEndsWithTheModule)
{
    // With Arguments=0 a line stops after its tab-indented module name; the procedure and the
    // argument list are dropped.
    writeIni(zvtest::kTraceLogOn + "Arguments=0\r\n");
    makeLogFolder();
    {
        Traced a("libMain", "Sub Main");
        Traced b("modZOLEXERequired", "Sub FinishLoad");
        Traced c("frmMain", "Sub Form_Load", [] { return Args().add("intMode", 1); });
    }
    const QStringList lines = traceLog().split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
    // Banner, three entries and three exits; lines[3] is the third entry, at depth 3, so it has
    // two tabs.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[3], QStringLiteral("[ZOLServerTest] [00003] [00000.0000] ->\t\tfrmMain"));
    EXPECT_EQ(lines[4], QStringLiteral("[ZOLServerTest] [00004] [00000.0000] <-\t\tfrmMain"));
}

TEST_F(ZiveVizuTest, ResourcesMemoryAndUserParts)
{
    // No [Include] section, so the resource, memory and user parts all appear.
    writeIni("[Log File]\r\nWrite To Disk=1\r\nCapture To Disk=1\r\n");  // the include keys default to on
    makeLogFolder();
    { Traced t("frmMain", "Sub Form_Load"); }
    const QStringList lines = traceLog().split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // The resource figure is a percentage of one to three digits; the memory figure is any run of
    // digits; the line ends in " : " followed by the empty user part.
    static const QRegularExpression shape(
        QStringLiteral("^\\[ZOLServerTest\\] \\[00001\\] \\[00000\\.0000\\] ->frmMain : Sub Form_Load : \\(\\)"
                       " : \\[res = (\\d{1,3})%, mem = (\\d+)\\] : $"));
    const auto m = shape.match(lines[1]);
    ASSERT_TRUE(m.hasMatch()) << lines[1].toStdString();
    // Free memory is a 64-bit figure: machines have more than 2 GiB.
    bool ok = false;
    // Reading as a 64-bit integer accepts figures beyond the 32-bit range.
    EXPECT_GT(m.captured(2).toLongLong(&ok), 0);
    EXPECT_TRUE(ok);
}

TEST_F(ZiveVizuTest, FormatTimeUsesAPointUnderEveryLocale)
{
    // German formatting uses a comma decimal separator in both Qt and the C library, so a point in
    // the output shows that neither locale is consulted.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Five integer digits padded with zeros and four decimals; 123456.5 widens past five digits
    // instead of being cut.
    const std::pair<double, const char*> cases[] = {
        {1.25, "00001.2500"}, {0.0345, "00000.0345"}, {12345.6789, "12345.6789"}, {0, "00000.0000"},
        {123456.5, "123456.5000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(pfFormatTime(value), QString::fromLatin1(text)) << value;
    // Restore the numeric C locale so later tests parse and print numbers normally.
    std::setlocale(LC_NUMERIC, "C");
}

// ---- Circular log ------------------------------------------------------------------

class CircularLogTest : public ZiveVizuTest {
protected:
    void start(const QByteArray& extra = {})
    {
        // 512 is the record size that the slot arithmetic below depends on.
        writeIni("[Log File]\r\nCircularLog=1\r\n[CircularLog]\r\nRecordSize=512\r\n" + extra);
        makeLogFolder();
        fsSTART();
    }
    QByteArray file() const { return zoltest::readFile(logFolder() + QStringLiteral("circ0001.log")); }
    // A 10-byte "CIRCULAR\r\n" header comes before the fixed-size slots, so slot 2 starts at 10 +
    // 2*512 = 1034.
    QByteArray slot(int s) const { return file().mid(10 + s * 512, 512); }
};

TEST_F(CircularLogTest, RecordsAreCutOrPaddedToTheRecordSize)
{
    start();
    ASSERT_TRUE(fsCircularLog);
    // MaxRecords defaults to 100 when the settings file leaves it out.
    EXPECT_EQ(fsCircularMaxRecords, 100);
    EXPECT_TRUE(file().startsWith("CIRCULAR\r\n"));
    EXPECT_TRUE(slot(0).startsWith("[ZOLServerTest] "));  // the start banner

    // Builds a line of cycling letters whose length, counting the closing CRLF, is the given
    // value.
    auto line = [](int lengthWithLineEnd) {
        QString s;
        for (int i = 0; i < lengthWithLineEnd - 2; ++i)
            s += QChar(u'a' + i % 26);
        return s + kCrLf;
    };
    // Every record is exactly 512 bytes ending in CRLF: longer lines keep 510 characters, and a
    // 100-byte line keeps its 98 letters and is padded with 412 spaces.
    const struct {
        int length;
        QByteArray expected;
    } cases[] = {
        {600, line(600).left(510).toLatin1() + "\r\n"},
        {100, line(100).left(98).toLatin1() + QByteArray(412, ' ') + "\r\n"},
        {513, line(513).left(510).toLatin1() + "\r\n"},
        {514, line(514).left(510).toLatin1() + "\r\n"},
        {512, line(512).left(510).toLatin1() + "\r\n"},
    };
    int s = 1;
    for (const auto& c : cases) {
        pfTraceOut(line(c.length));
        EXPECT_EQ(slot(s), c.expected) << c.length;
        ++s;
    }
    // Banner plus five records, so six slots.
    EXPECT_EQ(file().size(), 10 + 6 * 512);
}

TEST_F(CircularLogTest, SlotsRingFromOneAfterTheLast)
{
    start("MaxRecords=3\r\n");
    for (int i = 1; i <= 7; ++i)
        pfTraceOut(QStringLiteral("line %1\r\n").arg(i));
    EXPECT_TRUE(slot(0).startsWith("[ZOLServerTest] "));  // never written again
    EXPECT_TRUE(slot(1).startsWith("line 7 "));
    EXPECT_TRUE(slot(2).startsWith("line 5 "));
    EXPECT_TRUE(slot(3).startsWith("line 6 "));
    EXPECT_EQ(file().size(), 10 + 4 * 512);
    EXPECT_EQ(fsCircularSlot, 2);
}

TEST_F(CircularLogTest, RecordsOfAnEarlierRunStayUntilOverwritten)
{
    // An earlier file with three slots of 'x'; starting rewrites only the header and slot 0.
    zoltest::writeFile(logFolder() + QStringLiteral("circ0001.log"), QByteArray(10 + 3 * 512, 'x'));
    start();
    EXPECT_TRUE(file().startsWith("CIRCULAR\r\n["));
    EXPECT_EQ(slot(2), QByteArray(512, 'x'));
}

TEST_F(CircularLogTest, TooSmallARecordSizeIsReportedAndLeavesTheLogOff)
{
    // A record size of 1 is rejected with error 380, shown in a dialog, and no log file is
    // created.
    writeIni("[Log File]\r\nCircularLog=1\r\n[CircularLog]\r\nRecordSize=1\r\n");
    makeLogFolder();
    fsSTART();
    EXPECT_FALSE(fsCircularLog);
    EXPECT_TRUE(filesUnder(logFolder()).isEmpty());
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].title, QStringLiteral("ZiveVizu - Internal Error Handler"));
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
              QStringLiteral("fsSTART() generated error 380, 'Invalid property value', inside ZIVEVIZU\r\n"));
}

TEST_F(CircularLogTest, WithoutItsFolderTheLogStaysOff)
{
    writeIni("[Log File]\r\nCircularLog=1\r\n");
    // If the file cannot be opened the circular log stays off without any dialog.
    fsSTART();  // no log folder: the file cannot be opened
    EXPECT_FALSE(fsCircularLog);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
}
