/*
 * Tests the About form: how it loads, how it reads sections from the package file under APPDATA,
 * how it formats user security rows and how it writes the support file. Loading through
 * zol::Forms::Get builds the caption from that package file. SaveUserInfoToFile combines the
 * modZiveVizu globals, the label captions, package sections and strUsersecLines into one CRLF text
 * file. The session fixture installs a fake hub, so loading also requests and sorts the usersec
 * list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>

#include "about/frmAbout.h"
#include "support/FakeHub.h"
#include "platform/controls/Forms.h"
#include "hub/HubConfig.h"
#include "session/SessionTestSupport.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

namespace {

// Sections start at lines that begin with "$". Lines end in CRLF. The $Package section opens with
// an empty line and a whitespace-only line, so the tests can check how leading blanks are kept.
const QByteArray kPackage = "Header of the package\r\n"
                            "$version\r\n"
                            "2024.03 build 7\r\n"
                            "second line\r\n"
                            "$Build Date And Time\r\n"
                            "03/14/2024 10:15\r\n"
                            "$Package\r\n"
                            "\r\n"
                            "   \r\n"
                            "Finance suite\r\n"
                            "\r\n"
                            "with reports\r\n"
                            "$Patch History\r\n"
                            "none\r\n";

QString packageFile()
{
    return qEnvironmentVariable("APPDATA") + "/zol/Updates/package.txt";
}

}  // namespace

// Caption is "About ZOL/TALVO", the program name, " - Software Version: ", then the version and
// build date joined by a space. Only the first line of the two-line $version section appears in
// it.
TEST(About, TheFirstTouchLoadsItHiddenWithItsTitleFromThePackageFile)
{
    zoltest::writeFile(packageFile(), kPackage);
    frmAbout& about = zol::Forms::Get<frmAbout>();
    EXPECT_TRUE(about.IsLoaded());
    EXPECT_FALSE(about.Visible());
    EXPECT_EQ(about.Caption(), "About ZOL/TALVO ZOLServerTest - Software Version: 2024.03 build 7 03/14/2024 10:15");
    EXPECT_EQ(about.Left(), 0);
    EXPECT_EQ(about.Top(), 0);
    // A second Get returns the same loaded instance, so the caption is not rebuilt.
    EXPECT_EQ(&zol::Forms::Get<frmAbout>(), &about);
}

TEST(About, WithoutAPackageFileTheTitleEndsInEmptyValues)
{
    // Both values are empty, so the caption ends in the colon, the separator space and the space
    // between the two values.
    EXPECT_EQ(zol::Forms::Get<frmAbout>().Caption(), "About ZOL/TALVO ZOLServerTest - Software Version:  ");
}

TEST(About, PackageSectionsStartAtTheFirstLineNamingThemAndEndAtTheNextDollarLine)
{
    const QString file = zoltest::writeFile(packageFile(), kPackage);
    // These cases show the rules. The header match ignores case and may be a prefix of a longer
    // header. Multi-line sections are joined with CRLF and have no trailing break. An absent
    // section gives an empty string.
    const std::pair<QString, QString> cases[] = {
        {"$version", "2024.03 build 7\r\nsecond line"},
        {"$VERSION", "2024.03 build 7\r\nsecond line"},
        {"$Package", "   Finance suite\r\n\r\nwith reports"},  // leading blank lines run into the text
        {"$Build", "03/14/2024 10:15"},                        // found inside a longer header
        {"$Patch History", "none"},                            // the last section ends with the file
        {"$User", ""},
    };
    for (const auto& [section, text] : cases)
        EXPECT_EQ(frmAbout::GetFieldFromPackage(file, section), text) << section.toStdString();
    // A missing file gives a null QString, not an error.
    EXPECT_EQ(frmAbout::GetFieldFromPackage(file + ".missing", "$version"), QString());
    // Neither a FIFO nobody writes nor a device without end holds the box up.
    ASSERT_TRUE(zoltest::makeFifo(file + ".fifo"));
    EXPECT_EQ(frmAbout::GetFieldFromPackage(file + ".fifo", "$version"), QString());
    EXPECT_EQ(frmAbout::GetFieldFromPackage(QStringLiteral("/dev/zero"), "$version"), QString());
    // Nor does a package past its bound of 4 MiB, however well its sections
    // begin: a sparse file, so it takes no room on the disk.
    const QString huge = zoltest::writeFile(file + ".huge", kPackage);
    // 4 << 20 is 4194304, so the file is one byte over the bound.
    ASSERT_TRUE(QFile(huge).resize((qint64(4) << 20) + 1));
    EXPECT_EQ(frmAbout::GetFieldFromPackage(huge, "$version"), QString());
}

TEST(About, UsersecRowsMarkBlanksAndKeepTheirColumns)
{
    const QString origin = "ORIGIN01";
    const QString name = "NAMEUSR1";
    // Id "AB CD", parameters " x  y" padded to 72, then origin and name.
    const QString line = QString("AB CD").leftJustified(8) + QString(" x  y").leftJustified(72) + origin + name;
    const QString row = frmAbout::UsersecRow(line);
    // 123 = 8 id + 3 " - " + 70 parameters + 10 " - Origin:" + 8 origin + 16 " - Name/User/DI:" +
    // 8 name. Inner blanks of the id and parameters become "^", while their trailing padding stays
    // as spaces.
    EXPECT_EQ(row.size(), 123);
    EXPECT_EQ(row, "AB^CD    - " + QString("^x^^y").leftJustified(70) + " - Origin:" + origin + " - Name/User/DI:" + name);

    const QString longParms = frmAbout::UsersecRow(QString("ID").leftJustified(8) + QString(75, 'p'));
    // The parameters start at column 11, after the 8-character id and " - ".
    EXPECT_EQ(longParms.mid(11, 70), QString(70, 'p'));  // cut after the 70th character
    EXPECT_EQ(longParms.size(), 123);                     // blanks where the line is short
}

TEST(About, TheSupportFileHasItsExactForm)
{
    zoltest::writeFile(packageFile(), kPackage);
    using namespace modZiveVizu;
    FSTstrCID = "07";
    FSTstrPort = "29432";
    FSTstrServer = "127.0.0.1";
    FSTstrUserName = "USER01";
    FSTstrServerUserName = "SRVUSER";
    FSTstrUserSite = "0001";
    FSTstrUserYear = "24";
    FSTstrUserDiNo = "123";
    FSTstrUserDiName = "North";
    FSTstrHUBVersion = "2024.03 build 7";
    FSTstrKeepAliveSeconds = "30";
    FSTstrConnectionWaitTime = "186";
    FSTstrServerDataType = "A";

    // The fixed clock makes the Current Date/Time caption predictable, in MM/dd/yyyy hh:mm:ss
    // form.
    zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    // The captions are the load step's.
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // ReDim(0, 2) gives indices 0 to 2. Only 1 and 2 are filled, and only those appear under
    // "Usersec:".
    about.strUsersecLines.ReDim(0, 2);
    about.strUsersecLines[1] = QString("AAA").leftJustified(8) + "p1" + QString(90, ' ');
    about.strUsersecLines[2] = QString("BBB").leftJustified(8) + "p2" + QString(90, ' ');

    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    // The old text is longer than nothing but shorter than the output. The exact comparison below
    // still shows that no old bytes survive past the new content.
    zoltest::writeFile(file, "old contents that are longer than what replaces them and more and more and more\r\n");
    about.SaveUserInfoToFile(file);

    // Each line is 8 + 2 + 90 characters, so the origin columns (80 to 87) and the name columns
    // (88 to 95) are all spaces.
    const QString rowTail = " - Origin:" + QString(8, ' ') + " - Name/User/DI:" + QString(8, ' ');
    // The wait value is written after a space, unlike the other fields. The version section keeps
    // its second line as its own line, and "Package info:" prefixes the first package line.
    const QStringList expected{
        "ZOLPathDataHUBUser:",
        "FSTstrCID:07",
        "FSTstrPort:29432",
        "FSTstrServer:127.0.0.1",
        "FSTstrUserName:USER01",
        "FSTstrServerUserName:SRVUSER",
        "FSTstrUserSite:0001",
        "FSTstrUserYear:24",
        "FSTstrUserDiNo:123",
        "FSTstrUserDiName:North",
        "FSTstrHUBVersion:2024.03 build 7",
        "FSTstrKeepAliveSeconds:30",
        "FSTstrConnectionWaitTime: 186",
        "FSTstrServerDataType:A",
        "------",
        "lblabout(3).Caption:ZOLServerTest: 2.1.4375",
        "lblabout(4).Caption: Server:   ",
        "lblabout(5).Caption:Connection ID : ",
        "lblabout(6).Caption:",
        "lblabout(9).Caption:Client User: ",
        "lblabout(10).Caption:di site year",
        "lblabout(11).Caption:Server:   Port:    Max Connection Wait: 186   Keep Alive: 30   Server Data Type: A",
        "lblabout(13).Caption:Server User: serverusername",
        "lblabout(14).Caption:Current Date/Time: 12/13/2026 09:05:07",
        "Version:2024.03 build 7",
        "second line",
        "Package info:   Finance suite",
        "",
        "with reports",
        "Usersec:",
        "AAA      - " + QString("p1").leftJustified(70) + rowTail,
        "BBB      - " + QString("p2").leftJustified(70) + rowTail,
        "------EOD------",
    };
    // Every line, the last one included, ends in CRLF. Comparing as std::string prints the whole
    // text on a mismatch.
    EXPECT_EQ(zoltest::readFile(file).toStdString(), (expected.join("\r\n") + "\r\n").toStdString());
}

TEST(About, TheSupportFileDropsAWaitThatIsNoNumberAndNeedsItsFolder)
{
    // An empty wait is not a number, so its "FSTstrConnectionWaitTime:" line is dropped.
    modZiveVizu::FSTstrConnectionWaitTime = "";
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    about.SaveUserInfoToFile(file);
    // Splitting on '\n' leaves the '\r' at the end of each line.
    const QList<QByteArray> lines = zoltest::readFile(file).split('\n');
    ASSERT_GT(lines.size(), 14);
    // With the wait line gone, the data type moves up from index 13 to 12.
    EXPECT_EQ(lines[12], "FSTstrServerDataType:\r");  // the wait's line is left out
    EXPECT_EQ(lines[13], "------\r");
    EXPECT_TRUE(zoltest::readFile(file).endsWith("Usersec:\r\n------EOD------\r\n"));  // no entries

    const QString nowhere = zoltest::tempRoot() + "/no/such/folder/verinfo.zcap";
    // A missing folder is neither created nor reported.
    about.SaveUserInfoToFile(nowhere);  // nothing written, nothing raised
    EXPECT_FALSE(QFile::exists(nowhere));
}

class AboutWithSession : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        modZOLEXERequired::DisabledForms().ReDim(0, 0);  // as start-up leaves it
    }
};

TEST_F(AboutWithSession, LoadingAsksForTheUserSecurityListAndSortsIt)
{
    QJsonObject config = zol::hub::DemoConfig();
    const auto entry = [](const char* program, const char* parms) {
        return QJsonObject{{"Program", program}, {"parms", parms}};
    };
    // The entries are deliberately out of order. Sorted by program, "AB CD" comes before
    // "GLRPT01", which comes before "ZSTEST".
    config["usersec"] = QJsonArray{entry("ZSTEST", "ALL"), entry("GLRPT01", "YYNN"), entry("AB CD", " x  y")};
    auto fake = zol::hub::FakeHubLink::Install(config);
    openSession();
    sessiontest::TestForm& other = sessiontest::loadForm("frmOther", false);

    frmAbout& about = zol::Forms::Get<frmAbout>();
    // The sorted entries fill indices 1 to 3.
    ASSERT_EQ(about.strUsersecLines.UBound(), 3);
    // Each entry is the program padded to 8 characters, then the parms, then 90 spaces.
    EXPECT_EQ(about.strUsersecLines[1], "AB CD   " + QString(" x  y") + QString(90, ' '));
    EXPECT_TRUE(about.strUsersecLines[2].startsWith("GLRPT01 YYNN "));
    EXPECT_TRUE(about.strUsersecLines[3].startsWith("ZSTEST  ALL "));
    EXPECT_TRUE(other.Enabled());  // disabled only while the request ran
    EXPECT_TRUE(about.Enabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    about.SaveUserInfoToFile(file);
    // "^x^^y" is 5 characters, padded with 65 spaces to the 70-character parameter column.
    EXPECT_TRUE(QString::fromLatin1(zoltest::readFile(file))
                    .contains("Usersec:\r\nAB^CD    - ^x^^y" + QString(65, ' ') + " - Origin:"));
}
