/*
 * Tests the status-bar helpers and the fiscal-year picture. Day numbers 0 to 8 map to names, with
 * both ends giving Unknown, and two-digit year codes map to four-digit years. With no session
 * object, the status-bar setup calls the close-down routine. The fiscal-year picture is one
 * hidden, disabled box on the About window. Its show flag and colour come from a colour record
 * that colourRecord builds with fixed-width fields, and each case rewrites the user store before
 * asking for the picture again.
 */
#include <gtest/gtest.h>

#include "about/frmAbout.h"
#include "platform/Forms.h"
#include "platform/PictureBox.h"
#include "platform/Registry.h"
#include "platform/StatusBar.h"
#include "shell/ShellLinks.h"
#include "shell/StatusBarSetup.h"
#include "support/TestEnv.h"

using namespace modZOLEXERequired;

namespace {

// The colour record: reference year, picture flag at position 10, the three
// colours at 12, 22 and 32.
QByteArray colourRecord(const QString& year, QChar flag, const QString& earlier, const QString& equal,
                        const QString& later)
{
    // Padding the year to 9 puts the flag at one-based position 10, then a blank. The three
    // 10-wide colour fields then start at positions 12, 22 and 32.
    QString r = year.leftJustified(9) + flag + QLatin1Char(' ') + earlier.leftJustified(10) +
                equal.leftJustified(10) + later.leftJustified(10);
    // The record is padded to 60 characters and quoted as the YEAR value under the [ZOL/COLOR]
    // section.
    return "[ZOL/COLOR]\nYEAR=\"" + r.leftJustified(60).toLatin1() + "\"\n";
}

}  // namespace

TEST(StatusBarSetup, DayNamesAndFourDigitYears)
{
    const QStringList days{"Unknown", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Unknown"};
    // Both 0 and 8 are included, so numbers just outside 1 to 7 are checked on each side.
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(DayOfWeekName(d), days[d]);
    // The pairs show the century pivot: "50" gives 1950 but "49" gives 2049. An empty code gives
    // 2000, and the one-digit "7" gives 2007.
    const std::pair<QString, QString> years[] = {{"98", "1998"}, {"50", "1950"}, {"49", "2049"},
                                                 {"05", "2005"}, {"", "2000"},    {"7", "2007"}};
    for (const auto& [code, year] : years)
        EXPECT_EQ(FourDigitYear(code), year) << code.toStdString();
}

TEST(StatusBarSetup, WithoutASessionObjectTheProgramClosesDown)
{
    int closeDowns = 0;
    // The close-down routine is swapped for a counter, so the program does not really close down
    // during the test.
    SetCloseDownRoutine([&] { ++closeDowns; });
    zol::StatusBar bar(nullptr, 3);
    StatusBarSetup(bar, true, true, false, true, true);
    EXPECT_EQ(closeDowns, 1);
    EXPECT_EQ(bar.Panels().Count(), 3);  // left before any panel was touched
    // The routine is cleared again, so later tests do not count into a dead lambda.
    SetCloseDownRoutine(nullptr);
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
    // The box stays off in three ways: the About window is hidden, the box is hidden within it,
    // and the box is disabled.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->BackColor(), 15218496);
    EXPECT_EQ(box->Image().toImage().pixelColor(0, 0), QColor(64, 55, 232));

    // A second call must hand back the same box, and the About window must hold only one
    // PictureBox child.
    EXPECT_EQ(GetFiscalYearPicture(show), box);  // no second box
    EXPECT_EQ(about->findChildren<zol::PictureBox*>().size(), 1);
}

TEST(FiscalYearPicture, TheColourRecordSetsFlagAndColours)
{
    struct Case {
        QByteArray record;
        bool show;
        long colour;
    };
    // A blank flag and a '1' both show the picture, while a '0' hides it. A later colour that is
    // not a number gives 0, and an empty one keeps the colour seen when there is no record.
    const Case cases[] = {
        {colourRecord("2024", ' ', "", "", "255"), true, 255},
        {colourRecord("2024", '1', "", "", "abc"), true, 0},  // not a number: black
        {colourRecord("2024", '0', "", "", ""), false, 15218496},
    };
    for (const Case& c : cases) {
        zoltest::writeFile(zol::registry::UserStorePath(), c.record);
        // The flag starts as the opposite of the expected value, so the check only passes if the
        // call sets it.
        bool show = !c.show;
        zol::PictureBox* box = GetFiscalYearPicture(show);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(show, c.show) << c.record.constData();
        EXPECT_EQ(box->BackColor(), c.colour) << c.record.constData();
    }
}
