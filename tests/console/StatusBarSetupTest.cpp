/*
 * Tests the console's status bar setup and the fiscal-year picture that can stand in for its login
 * panel. They cover day names and two-digit year expansion, the close-down when there is no
 * session, the picture box made on the hidden About window, the colour record read from the user
 * store, and the panel layouts for different option sets. Fixtures fix the clock and replace the
 * close-down seam with a counter, so a test can check whether the program would have ended.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "support/SeamFakes.h"
#include "about/frmAbout.h"
#include "support/FakeHub.h"
#include "platform/controls/Forms.h"
#include "platform/controls/PictureBox.h"
#include "platform/os/Registry.h"
#include "platform/controls/StatusBar.h"
#include "session/SessionTestSupport.h"
#include "shell/ShellLinks.h"
#include "shell/ScreenCapture.h"
#include "console/StatusBarSetup.h"
#include "platform/os/PrintDevice.h"
#include "support/TestEnv.h"

using namespace modZOLEXERequired;

namespace {

// The colour record: reference year, picture flag at position 10, the three
// colours at 12, 22 and 32.
QByteArray colourRecord(const QString& year, QChar flag, const QString& earlier, const QString& equal,
                        const QString& later)
{
    // leftJustified pads but does not truncate, so a value longer than its field pushes the later
    // fields out of their positions. For example, ("2024", '1', "", "", "abc") gives "2024" plus
    // five blanks, then "1", a blank, twenty blanks and "abc" padded to ten.
    QString r = year.leftJustified(9) + flag + QLatin1Char(' ') + earlier.leftJustified(10) +
                equal.leftJustified(10) + later.leftJustified(10);
    // The padded line goes in quotes under the YEAR key of the [ZOL/COLOR] section, 60 characters
    // wide.
    return "[ZOL/COLOR]\nYEAR=\"" + r.leftJustified(60).toLatin1() + "\"\n";
}

// A session on the in-process session server: user USER01 of district 123
// "Demo District", site 0001, year 24; the clock stands on 2024-06-15.
class WithSession : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The fixed date makes "this year" 2024 for the colour comparison and Saturday for the
        // date panel's tooltip.
        zoltest::fakeClock().SetNow(QDateTime(QDate(2024, 6, 15), QTime(9, 5, 7)));
        fake = zol::hub::FakeHubLink::Install();
        openSession();
        // A close-down only bumps the counter, so a test can check that setup did not end the
        // program (closeDowns stays 0).
        closeDownSeam.set([this] { ++closeDowns; });
    }
    void setYear(const QString& code) { session().strUserYear(code); }
    void setRecord(const QByteArray& record) { zoltest::writeFile(zol::registry::UserStorePath(), record); }

    std::shared_ptr<zol::hub::FakeHubLink> fake;
    int closeDowns = 0;
};

}  // namespace

TEST(StatusBarSetup, DayNamesAndFourDigitYears)
{
    const QStringList days{"Unknown", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Unknown"};
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(DayOfWeekName(d), days[d]);
    // Codes 50 to 99 map into the 1900s and 00 to 49 into the 2000s. An empty code gives 2000, and
    // a single digit such as "7" gives 2007.
    const std::pair<QString, QString> years[] = {{"98", "1998"}, {"50", "1950"}, {"49", "2049"},
                                                 {"05", "2005"}, {"", "2000"},    {"7", "2007"}};
    for (const auto& [code, year] : years)
        EXPECT_EQ(FourDigitYear(code), year) << code.toStdString();
}

TEST(StatusBarSetup, WithoutASessionObjectTheProgramClosesDown)
{
    int closeDowns = 0;
    zol::ReplacedSeam counted(closeDownSeam, [&] { ++closeDowns; });
    zol::StatusBar bar(nullptr, 3);
    StatusBarSetup(bar, true, true, false, true, true);
    EXPECT_EQ(closeDowns, 1);
    // The panel count is still the constructor's 3, so setup returned before adding or changing
    // any panel.
    EXPECT_EQ(bar.Panels().Count(), 3);  // left before any panel was touched
}

TEST(FiscalYearPicture, OneBoxOnTheHiddenAboutWindowWithoutASessionTakesTheLaterColour)
{
    bool show = false;
    zol::PictureBox* box = GetFiscalYearPicture(show);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(show);  // no record: the picture is shown
    EXPECT_EQ(box->Name(), "pictureboxfy");
    frmAbout* about = zol::Forms::IfLoaded<frmAbout>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(box->parentWidget(), about);
    EXPECT_FALSE(about->Visible());
    EXPECT_FALSE(box->isVisibleTo(about));
    EXPECT_FALSE(box->isEnabled());
    // This is the same colour as the flag-'0' case with an empty later field and the year-"25"
    // case, so it is the default for a later year.
    EXPECT_EQ(box->BackColor(), 15218496);
    EXPECT_EQ(box->Image().toImage().pixelColor(0, 0), QColor(64, 55, 232));

    // A second call finds the existing box and returns it instead of adding another.
    EXPECT_EQ(GetFiscalYearPicture(show), box);  // no second box
    // The About window's own picture boxes are not year pictures.
    EXPECT_EQ(about->findChildren<zol::PictureBox*>("pictureboxfy").size(), 1);
}

TEST(FiscalYearPicture, TheColourRecordSetsFlagAndColours)
{
    struct Case {
        QByteArray record;
        bool show;
        long colour;
    };
    const Case cases[] = {
        {colourRecord("2024", ' ', "", "", "255"), true, 255},
        {colourRecord("2024", '1', "", "", "abc"), true, 0},  // not a number: black
        {colourRecord("2024", '0', "", "", ""), false, 15218496},
    };
    for (const Case& c : cases) {
        zoltest::writeFile(zol::registry::UserStorePath(), c.record);
        // show starts opposite to the expected value, so a pass proves the call wrote it.
        bool show = !c.show;
        zol::PictureBox* box = GetFiscalYearPicture(show);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(show, c.show) << c.record.constData();
        EXPECT_EQ(box->BackColor(), c.colour) << c.record.constData();
    }
}

TEST_F(WithSession, TheConsolesBarHasMessageLoginDateAndTimeWithTheExactLoginText)
{
    session().strUserYear("05");
    session().strUserDiNo("07");
    session().strUserSite("003");
    zol::StatusBar bar;
    StatusBarSetup(bar, true, true, false, true, true);
    EXPECT_EQ(closeDowns, 0);

    zol::Panels& p = bar.Panels();
    ASSERT_EQ(p.Count(), 4);
    EXPECT_TRUE(bar.Enabled());
    EXPECT_EQ(bar.Height(), 315);
    EXPECT_TRUE(bar.FontBold());

    EXPECT_EQ(p.Item(1).ToolTipText(), "This panel display messages to the user");
    EXPECT_EQ(p.Item(1).AutoSize(), zol::sbrSpring);

    // The year code "05" becomes 2005, the district stays "07", and site "003" loses its leading
    // zeros.
    const QString login = " Yr:2005  Dist:07  Site:3 ";
    EXPECT_EQ(p.Item(2).Tag().toString(), login);
    // The login text lives in the tag while the panel shows the picture, so the text stays empty
    // and the width stays fixed.
    EXPECT_EQ(p.Item(2).Text(), QString());  // shown as the year picture
    EXPECT_FALSE(p.Item(2).Picture().isNull());
    EXPECT_EQ(p.Item(2).AutoSize(), zol::sbrNoAutoSize);
    EXPECT_EQ(p.Item(2).ToolTipText(), "User:USER01 Dist: Demo District");

    EXPECT_EQ(p.Item(3).Style(), zol::sbrDate);
    EXPECT_EQ(p.Item(3).ToolTipText(), "Saturday " + QLocale::system().toString(QDate(2024, 6, 15), QLocale::ShortFormat));
    EXPECT_EQ(p.Item(4).Style(), zol::sbrTime);
    EXPECT_EQ(p.Item(4).Alignment(), zol::sbrCenter);
    EXPECT_EQ(p.Item(4).ToolTipText(), "This panel shows the current time");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(p.Item(i).Bevel(), zol::sbrInset);
}

TEST_F(WithSession, ABarOfThreePanelsKeepsItsFirstAndGetsTheRestAppended)
{
    zol::StatusBar bar(nullptr, 3);
    bar.Panels().Item(1).SetText("kept");
    zol::Panel* first = &bar.Panels().Item(1);
    zol::Panel* second = &bar.Panels().Item(2);
    StatusBarSetup(bar, true, true, false, true, true);
    ASSERT_EQ(bar.Panels().Count(), 4);
    EXPECT_EQ(&bar.Panels().Item(1), first);
    EXPECT_EQ(bar.Panels().Item(1).Text(), "kept");
    // Only the first panel survives; the panels after it are rebuilt.
    EXPECT_NE(&bar.Panels().Item(2), second);

    // Every panel, the option panel's place in the bar's tag; without the
    // message panel the others move one place left.
    StatusBarSetup(bar);
    // The default call gives five panels, and the bar's tag holds the option panel's position.
    ASSERT_EQ(bar.Panels().Count(), 5);
    EXPECT_EQ(bar.Tag(), "3");
    EXPECT_EQ(bar.Panels().Item(3).ToolTipText(), "This panel shows the current user option");
    // Without the message panel, the two remaining panels move left, so login is panel 1 and the
    // option panel's tag becomes "2".
    StatusBarSetup(bar, false, true, true, false, false);
    ASSERT_EQ(bar.Panels().Count(), 2);
    EXPECT_EQ(bar.Panels().Item(1).Tag().toString(), " Yr:2024  Dist:123  Site:1 ");
    EXPECT_EQ(bar.Tag(), "2");
}

TEST_F(WithSession, TheYearColourComparesTheSessionYearWithTheReferenceYear)
{
    struct Case {
        QByteArray record;  // empty: no record
        QString year;
        long colour;
    };
    // Year "24" against 2024 is equal, "23" is earlier and "25" is later. Reference years outside
    // 1990 to 2090 fall back to this year, while both ends stay (1989 < 1990, 2049 < 2090). With
    // colours "1", "2" and "3", the earlier year picks 1.
    const Case cases[] = {
        {{}, "24", 12648384},  // no record: the reference is this year
        {{}, "23", 4210816},
        {{}, "25", 15218496},
        {colourRecord("2030", ' ', "", "", ""), "24", 4210816},
        {colourRecord("1990", ' ', "", "", ""), "89", 4210816},  // 1990 stays
        {colourRecord("2090", ' ', "", "", ""), "49", 4210816},  // 2090 stays
        {colourRecord("1989", ' ', "", "", ""), "24", 12648384},  // out of range: this year
        {colourRecord("2091", ' ', "", "", ""), "24", 12648384},
        {colourRecord("2024", ' ', "1", "2", "3"), "23", 1},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps one case's record from leaking into the next, which
        // expects no record.
        QFile::remove(zol::registry::UserStorePath());
        if (!c.record.isEmpty())
            setRecord(c.record);
        setYear(c.year);
        bool show = false;
        zol::PictureBox* box = GetFiscalYearPicture(show);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->BackColor(), c.colour) << c.record.constData() << " year " << c.year.toStdString();
    }
}

TEST_F(WithSession, APictureFlagOfZeroOrAPictureThatCannotBeMadeLeavesThePlainText)
{
    // Flag '0' turns the picture off, so the login text shows in the panel and the panel sizes to
    // its contents.
    setRecord(colourRecord("2024", '0', "", "", ""));
    zol::StatusBar bar;
    StatusBarSetup(bar, true, true, false, true, true);
    zol::Panel& login = bar.Panels().Item(2);
    EXPECT_EQ(login.Text(), " Yr:2024  Dist:123  Site:1 ");
    EXPECT_TRUE(login.Picture().isNull());
    EXPECT_EQ(login.AutoSize(), zol::sbrContents);

    // A box of the same name already on the About window: no year picture.
    QFile::remove(zol::registry::UserStorePath());
    zol::Forms::Unload(zol::Forms::Get<frmAbout>());
    // A box that already carries the year picture's name in different case blocks the picture. The
    // bar still gets its four panels, with the plain text and no close-down.
    zol::Forms::Get<frmAbout>().AddPictureBox("PictureBoxFY");
    zol::StatusBar other;
    StatusBarSetup(other, true, true, false, true, true);
    EXPECT_EQ(closeDowns, 0);
    EXPECT_EQ(other.Panels().Count(), 4);
    EXPECT_EQ(other.Panels().Item(2).Text(), " Yr:2024  Dist:123  Site:1 ");
    EXPECT_TRUE(other.Panels().Item(2).Picture().isNull());
}

TEST_F(WithSession, ThePrintedUserLineCarriesTheSessionValues)
{
    auto printer = std::make_unique<zol::RecordingPrintDevice>();
    zol::RecordingPrintDevice& recorded = *printer;
    // The recording device takes the printer's place until installed goes out of scope, so the
    // printed lines can be read back.
    zol::ReplacedSeam installed(zol::printDeviceSeam, std::move(printer));
    session().strServerUserName("user  one ");
    // Spaces and filler runs of x, y and z sit between the named fields. The expected tail holds
    // only the named parts, lower-cased.
    DevLib::SERVER_INFO = "GL01SRV " + QString("    ") + "v2.10" + QString(12, 'x') + "CONN1" + "yyyyy" + "DATA1" + "zzz";
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    OutputPicture(std::make_shared<const zol::StdPicture>(img, 25.4));
    // The second recorded line is the user line. Values come out lower-cased, and the server user
    // name "user  one " becomes "user one".
    ASSERT_EQ(recorded.lines.size(), 2);
    const QString line = recorded.lines[1].text;
    EXPECT_TRUE(line.startsWith("06/15 09:05:08 guser:user01 di:123 si:1 yr:24 suser:user one cver:zolservertest: 2.1.4375 "))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(" sver:gl01srv v2.10 conn1 data1")) << line.toStdString();
}
