// The system report: its sections and labels from fixed Linux input, the
// number patterns, the drives and modules, and the real machine's readers.

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include "ZiveVizuTestSupport.h"
#include "zivevizu/SystemReport.h"
#include "zivevizu/frmZIVEVIZU.h"

using namespace modZiveVizu;

namespace {

// A machine described by fixed texts.
struct FixedSources : SystemSources {
    // Default memory figures, which NumberPatternTest replaces per case. MemAvailable 8159230 is
    // exactly half of MemTotal 16318460, so the expected report reads "Pct Physical Free...50.%".
    QString meminfo = QStringLiteral("MemTotal:       16318460 kB\nMemFree:          512000 kB\n"
                                     "MemAvailable:    8159230 kB\nSwapTotal:       2097148 kB\n"
                                     "SwapFree:        2000000 kB\n");
    // Colour depth handed out by Screens(). The expected texts show how the report writes it: 24
    // as "True Color", 16 as "65,536" and 32 as "4,294,967,296", which is 2^32.
    int bits = 24;

    QString ComputerName() const override { return QStringLiteral("ws042"); }
    QString ProductName() const override { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); }
    QString KernelVersion() const override { return QStringLiteral("6.1.0-18-amd64"); }
    QString LanguageName() const override { return QStringLiteral("American English"); }
    QString CurrentPath() const override { return QStringLiteral("/home/jdoe"); }
    bool PreviousInstance() const override { return false; }
    // Answers by name, as the report asks for each file. A name not listed here gets an empty
    // string, the same as an unreadable file.
    QString Proc(const QString& name) const override
    {
        if (name == u"meminfo")
            return meminfo;
        if (name == u"cpuinfo")
            return QStringLiteral("processor\t: 0\nmodel name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\n\n"
                                  "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\n");
        // Only five drives appear in the expected report, so the proc and tmpfs entries are left
        // out. The second "/dev/sda1 /" line is listed once, "\040" comes back as a space in
        // "/home/my data", and nfs4 and cifs read "Network" while iso9660 reads "CD".
        if (name == u"self/mounts")
            return QStringLiteral("/dev/sda1 / ext4 rw,relatime 0 0\n"
                                  "proc /proc proc rw 0 0\n"
                                  "tmpfs /run tmpfs rw 0 0\n"
                                  "/dev/sda2 /home/my\\040data ext4 rw 0 0\n"
                                  "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                  "//srv/share /mnt/win cifs rw 0 0\n"
                                  "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                                  "/dev/sda1 / ext4 rw 0 0\n");
        // The expected kModules lists three paths, once each, in the order they first appear. The
        // anonymous mapping, "[stack]" and the font file do not appear, and "/usr/lib/a lib.so"
        // keeps its space.
        if (name == u"self/maps")
            return QStringLiteral(
                "55d0c0a00000-55d0c0a10000 r--p 00000000 08:01 1234    /opt/zol/ZOLServerTest\n"
                "55d0c0a10000-55d0c0a20000 r-xp 00010000 08:01 1234    /opt/zol/ZOLServerTest\n"
                "7f0000000000-7f0000100000 r--p 00000000 08:01 99      /usr/lib/libQt6Core.so.6.4.2\n"
                "7f0000050000-7f0000060000 r--p 00000000 08:01 55      /usr/share/fonts/DejaVuSans.ttf\n"
                "7f0000100000-7f0000200000 rw-p 00000000 00:00 0 \n"
                "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0       [stack]\n"
                "7f0000300000-7f0000400000 r-xp 00000000 08:01 77      /usr/lib/a lib.so\n"
                "7f0000400000-7f0000500000 r-xp 00010000 08:01 99      /usr/lib/libQt6Core.so.6.4.2\n");
        return {};
    }
    // Every "/dev/s..." device counts as a block device, and that includes "/dev/sr0".
    bool IsBlockDevice(const QString& device) const override { return device.startsWith(QStringLiteral("/dev/s")); }
    qint64 FreeBytes(const QString& mountPoint) const override
    {
        // "/" has 12345678 bytes free, which the report writes as "12,346 KB": that is 12345678 /
        // 1000 = 12345.678, rounded. The other mounts get 499, which rounds to 0, and the
        // "###,###,###" pattern writes 0 as nothing, giving "Fixed      KB Free".
        return mountPoint == u"/" ? 12345678 : 499;
    }
    // Gives 1920 x 1080 and two monitors; the colour depth follows the bits field, so each case
    // can change it.
    Video Screens() const override { return {true, bits, QSize(1920, 1080), 2}; }
    Mouse Pointer() const override { return {true, 5, true}; }
};

// The report's line that starts with the label, without the label.
QString valueOf(const QString& report, const QString& label)
{
    // Reads the first line that starts with the label. "<no line>" stands for a line the report
    // left out, and the pattern cases test for it.
    for (const QString& line : report.split(kCrLf)) {
        if (line.startsWith(label))
            return line.mid(label.size());
    }
    return QStringLiteral("<no line>");
}

class SystemReportTest : public zvtest::ZiveVizuTest {
protected:
    // Steps, in this order: the base setup runs first. Then the locale is fixed to en_US, so
    // grouping and dates match the expected texts ("12,345", "2/29/2024 2:30:05 PM"). Next the
    // fake goes into the seam, and only then does fsSTART run.
    void SetUp() override
    {
        ZiveVizuTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The seam takes ownership of the fake. A raw pointer is kept first so tests can still
        // change meminfo and bits after it has been moved.
        auto s = std::make_unique<FixedSources>();
        sources = s.get();
        systemSourcesSeam.set(std::move(s));
        fsSTART();
    }

    // This pointer does not own the object; it stays valid only while systemSourcesSeam holds the
    // fake.
    FixedSources* sources = nullptr;
};

// The module lines that SectionsLabelsAndValuesInOrder expects. Each is indented four spaces and
// has empty version fields. The list ends the report and is followed by one more CRLF.
const QString kModules =
    QStringLiteral("    /opt/zol/ZOLServerTest       FileVersion:  ProductVersion:  ProductName:  CompanyName:  "
                   "FileDescription:   Created: \r\n"
                   "    /usr/lib/libQt6Core.so.6.4.2       FileVersion:  ProductVersion:  ProductName:  CompanyName:  "
                   "FileDescription:   Created: \r\n"
                   "    /usr/lib/a lib.so       FileVersion:  ProductVersion:  ProductName:  CompanyName:  "
                   "FileDescription:   Created: \r\n");

}  // namespace

TEST_F(SystemReportTest, SectionsLabelsAndValuesInOrder)
{
    // A file of 12345 bytes gives "EXE Size............12,345 bytes".
    const QString exe = zoltest::writeFile(programFolder + QStringLiteral("/ZOLServerTest"), QByteArray(12345, 'x'));
    {
        // The QFile is scoped so it closes before the report reads the file. 14:30:05 comes out as
        // "2:30:05 PM" under en_US.
        QFile f(exe);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime(QDate(2024, 2, 29), QTime(14, 30, 5)), QFileDevice::FileModificationTime);
    }
    const QString expected = QStringLiteral(
        "Application running on computer ws042\r\n"
        "   Title...............ZOLServerTest\r\n"
        "   Path................") + fsAppPath + QStringLiteral("\r\n"
        "   Program Version.....2.1.4375\r\n"
        "   OLE Server..........NO\r\n"
        "   Previous Instance...False\r\n"
        "  EXE Name............ZOLServerTest\r\n"
        "  EXE Time Stamp......2/29/2024 2:30:05 PM\r\n"
        "  EXE Size............12,345 bytes\r\n"
        "\r\n"
        "Operating System\r\n"
        "   Windows Version......Debian GNU/Linux 12 (bookworm)  (v6.1.0-18-amd64)\r\n"
        "   Debug Kernel........No\r\n"
        "   Language............American English\r\n"
        "   Mideast.............No\r\n"
        "   DCBS................No\r\n"
        "   Windows Directory...\r\n"
        "   Current Path......../home/jdoe\r\n"
        "Memory Information\r\n"
        "   Total Physical......16,318,460K\r\n"
        "   Available Physical..8,159,230K\r\n"
        "   Virtual Memory......2,097,148K\r\n"
        "   Available Virtual...2,000,000K\r\n"
        "   Pct Physical Free...50.%\r\n"
        "Processor\r\n"
        "   CPU.................Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\r\n"
        "   Number of CPUs......2\r\n"
        "Drives\r\n"
        "   Floppies............0\r\n"
        "   Disks...............5\r\n"
        "   Drive /:...........Fixed     12,346 KB Free\r\n"
        "   Drive /home/my data:...........Fixed      KB Free\r\n"
        "   Drive /mnt/nfs:...........Network   \r\n"
        "   Drive /mnt/win:...........Network   \r\n"
        "   Drive /media/cdrom:...........CD        \r\n"
        "Printer\r\n"
        "   Driver..............<Unknown>\r\n"
        "Ports\r\n"
        "   Serial Driver.......<Unknown>\r\n"
        "   Com1................<Unknown>\r\n"
        "   Com2................<Unknown>\r\n"
        "   Com3................<Unknown>\r\n"
        "   Com4................<Unknown>\r\n"
        "Network\r\n"
        "   Driver..............<Unknown>\r\n"
        "   Description.........<Unknown>\r\n"
        "General Video Information\r\n"
        "   Colors.......................True Color\r\n"
        "   Screen size..............1920 x 1080\r\n"
        "   Number of Monitors..2\r\n"
        "Mouse\r\n"
        "   Mouse Present.......Yes\r\n"
        "   Driver..............<Unknown>\r\n"
        "   Description.........<Unknown>\r\n"
        "   Mouse Buttons.......5\r\n"
        "   Mouse Wheel.......Yes\r\n"
        "Keyboard\r\n"
        "   Driver..............<Unknown>\r\n"
        "   Description.........<Unknown>\r\n"
        "Other Components Running In Process\r\n") + kModules + QStringLiteral("\r\n");
    // The whole report is streamed when the comparison fails, so the first differing line can be
    // found.
    const QString report = pfSystemReport();
    EXPECT_EQ(report, expected) << report.toStdString();
}

TEST_F(SystemReportTest, ProgramFileLinesAreLeftOutWhenTheFileIsMissingOrInTheDevelopmentEnvironment)
{
    // With no program file there is no time stamp or size line, so "EXE Name" runs straight into
    // "Operating System".
    QString report = pfSystemReport();  // no program file in the folder
    EXPECT_TRUE(report.contains(QStringLiteral("  EXE Name............ZOLServerTest\r\nOperating System\r\n")));

    zoltest::writeFile(programFolder + QStringLiteral("/ZOLServerTest"), "x");
    // Even once the file exists, the development-environment flag drops every EXE line, the name
    // included.
    fsInDevEnvironment = true;
    report = pfSystemReport();
    EXPECT_TRUE(report.contains(QStringLiteral("   Previous Instance...False\r\nOperating System\r\n")));
    EXPECT_FALSE(report.contains(QStringLiteral("EXE")));
}

struct PatternCase {
    const char* name;
    QString meminfo;
    int bits;
    // Each label is looked up with valueOf and compared with its value.
    QList<std::pair<QString, QString>> lines;  // label, value
    // gtest uses this to print the case name instead of the raw struct bytes.
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

class NumberPatternTest : public SystemReportTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(NumberPatternTest, ValuesThroughTheirPatterns)
{
    const PatternCase& c = GetParam();
    // The fake is changed before pfSystemReport is called, because the report reads the sources
    // while it is being built.
    sources->meminfo = c.meminfo;
    sources->bits = c.bits;
    const QString report = pfSystemReport();
    for (const auto& [label, value] : c.lines)
        EXPECT_EQ(valueOf(report, label), value) << label.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberPatternTest,
    ::testing::Values(
        // "###,###,###" writes nothing for 0; "##.##" writes 100 as "100.".
        PatternCase{"ZeroAndFull",
                    "MemTotal: 2000 kB\nMemAvailable: 2000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", 32,
                    {{"   Virtual Memory......", "K"},
                     {"   Available Virtual...", "K"},
                     {"   Pct Physical Free...", "100.%"},
                     {"   Colors.......................", "4,294,967,296"}}},
        // "##.##" writes 0.5 as ".5".
        PatternCase{"HalfAPercent",
                    "MemTotal: 200000 kB\nMemAvailable: 1000 kB\nSwapTotal: 1 kB\nSwapFree: 1 kB\n", 16,
                    {{"   Pct Physical Free...", ".5%"},
                     {"   Available Physical..", "1,000K"},
                     {"   Colors.......................", "65,536"}}},
        PatternCase{"NothingAvailable",
                    "MemTotal: 0 kB\nMemFree: 0 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n", 24,
                    {{"   Total Physical......", "K"},
                     {"   Available Physical..", "<none>"},
                     {"   Pct Physical Free...", "<no line>"},  // nothing to divide by
                     {"   Colors.......................", "True Color"}}},
        PatternCase{"NoMemoryFigures", "", 24,
                    {{"   Total Physical......", "<no line>"}, {"   Available Physical..", "<no line>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// pfSystemReport also loads the frmZIVEVIZU form, keeps it hidden and puts the report text in it.
TEST_F(SystemReportTest, TheReportGoesIntoTheDialogsSystemBox)
{
    const QString report = pfSystemReport();
    auto* dialog = zol::Forms::IfLoaded<frmZIVEVIZU>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(dialog->SystemText(), report);
}

// Runs without the fixture, so the report reads the real machine. Only section order and a few
// loose facts can be checked.
TEST(SystemReportOnThisMachine, EverySectionIsThereInOrderWithTheProcessModules)
{
    const QString report = pfSystemReport();
    const QStringList titles{QStringLiteral("Application"), QStringLiteral("Operating System"),
                             QStringLiteral("Memory Information"), QStringLiteral("Processor"),
                             QStringLiteral("Drives"), QStringLiteral("Printer"), QStringLiteral("Ports"),
                             QStringLiteral("Network"), QStringLiteral("General Video Information"),
                             QStringLiteral("Mouse"), QStringLiteral("Keyboard"),
                             QStringLiteral("Other Components Running In Process")};
    const QStringList lines = report.split(kCrLf);
    // Index of the last title found. Each search starts after it, so titles out of order fail. A
    // missing title leaves found at -1, so EXPECT_GT fails and at stays where it was.
    qsizetype at = -1;
    for (const QString& t : titles) {
        qsizetype found = -1;
        for (qsizetype i = at + 1; i < lines.size(); ++i) {
            // Section titles start in the first column and values are indented. "Application"
            // matches the "Application running on computer ..." line.
            if (lines[i].startsWith(t) && !lines[i].startsWith(QLatin1Char(' '))) {
                found = i;
                break;
            }
        }
        EXPECT_GT(found, at) << t.toStdString();
        at = std::max(at, found);
    }
    // A real machine has nonzero memory, so the value should be more than a bare "K".
    EXPECT_NE(valueOf(report, "   Total Physical......"), QStringLiteral("K"));
    EXPECT_NE(valueOf(report, "   Disks..............."), QStringLiteral("<no line>"));
    // The test binary maps the Qt core library, so it must appear as an indented module line with
    // its version fields.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("\r\n    /\\S*libQt6Core\\.so[^\r]*FileVersion: "))));
}
