// The About box's load and activation steps, its registry reader, its
// package tab and its layout and logo area.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QJsonArray>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include "about/frmAbout.h"
#include "console/StatusBarSetup.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "hub/HubConfig.h"
#include "session/SessionTestSupport.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "platform/controls/PictureBox.h"
#include "support/CaptionsFit.h"
#include "support/FakeHub.h"
#include "support/X11Display.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

namespace {

// The package file is read from the Updates folder under APPDATA, so writing it there is what the
// form sees.
QString packageFile() { return qEnvironmentVariable("APPDATA") + "/zol/Updates/package.txt"; }

// A machine-wide registry store for the test.
void writeRegistry(const QByteArray& ini)
{
    // ZOL_ROOT points the registry reader at this folder, where it reads registry.ini as the
    // machine-wide store.
    const QString root = zoltest::makeDir("machine");
    qputenv("ZOL_ROOT", root.toUtf8());
    zoltest::writeFile(root + "/registry.ini", ini);
}

const QString kNetKey = "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v4.0";

// The 47 characters of a ready reply's server information.
QString serverInfo()
{
    // 1-8 id, 9-10, 11-17 version, 18-24, 25-29 connection id, 30-47 data.
    return QString("GLSRV01 ") + "  " + "v2.1.09" + "       " + "00042" + "DATA-BLOCK-18CHARS";
}

class AboutLoadWithSession : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        // The loaded form sees no disabled forms, and the fake clock is fixed so the Current
        // Date/Time line is predictable.
        SessionTest::SetUp();
        modZOLEXERequired::DisabledForms().ReDim(0, 0);
        zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 3, 4), QTime(17, 8, 9)));
    }
    // Installs the fake hub with the given configuration; each test opens its session after this.
    void install(QJsonObject config = zol::hub::DemoConfig()) { fake = zol::hub::FakeHubLink::Install(config); }
    // Counts hub messages that ask for all usersec rows, showing how many times the form loaded
    // its user grid.
    int usersecRequests() const
    {
        int n = 0;
        for (const QJsonObject& c : fake->Calls)
            if (c.value("member").toString() == "MessageToNEB" &&
                QJsonDocument(c).toJson().contains("UsersecRequestAll"))
                ++n;
        return n;
    }
    std::shared_ptr<zol::hub::FakeHubLink> fake;
};

}  // namespace

TEST(AboutLoad, BeforeAnyConnectionAndWithoutASessionTheLinesHoldEmptyValues)
{
    zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // Each pair gives a line's index and its text when no session and no server data exist; most
    // lines keep their prefixes followed by blanks.
    const std::pair<int, QString> lines[] = {
        {0, "ZOL/TALVO ZOLServerTest"},
        {3, "ZOLServerTest: 2.1.4375"},
        {4, " Server:   "},  // " Server: " and two blanks
        {5, "Connection ID : "},
        {6, ""},
        {9, "Client User: "},
        {10, "di site year"},  // nothing to build it from: the design caption stays
        {11, "Server:   Port:    Max Connection Wait:    Keep Alive:    Server Data Type: "},
        {13, "Server User: serverusername"},
        {14, "Current Date/Time: 01/02/2026 03:04:05"},
    };
    for (const auto& [index, text] : lines)
        EXPECT_EQ(about.lblabout[index]->text(), text) << index;
    // A fresh form opens on the first tab, with the two server tabs hidden.
    EXPECT_EQ(about.SSTab1->currentIndex(), 0);
    EXPECT_TRUE(about.SSTab1->isTabVisible(0));
    EXPECT_TRUE(about.SSTab1->isTabVisible(2));
    EXPECT_FALSE(about.SSTab1->isTabVisible(3));
    EXPECT_FALSE(about.SSTab1->isTabVisible(4));
    // No session: no right to log or to load-test.
    EXPECT_FALSE(about.chkLog[0]->isEnabled());
    EXPECT_FALSE(about.chkLog[10]->isEnabled());
    EXPECT_FALSE(about.fraInfo[4]->isEnabled());
}

TEST(AboutLoad, YearCodesBecomeFourDigitYears)
{
    // Codes of 50 and above are read as 19xx and below 50 as 20xx; an empty code reads as 2000,
    // and "24x" is read by its leading digits.
    const std::pair<QString, QString> cases[] = {{"50", "1950"}, {"49", "2049"}, {"7", "2007"}, {"", "2000"},
                                                 {"24x", "2024"}};
    for (const auto& [code, year] : cases)
        EXPECT_EQ(frmAbout::FourDigitYear(code), year) << code.toStdString();
}

TEST(AboutLoad, OnlyTheExactSpecialTitleGetsTheInvoicingTitle)
{
    // The EXE name is compared exactly, case included: only the exact spelling gets the longer
    // title.
    zol::App::SetEXEName("ZOLAccountsReceivable");
    frmAbout& about = zol::Forms::Get<frmAbout>();
    EXPECT_EQ(about.Caption(), "About ZOL/TALVO Invoicing/Billing Management - Software Version:  ");
    zol::App::SetEXEName("zolaccountsreceivable");
    // ReloadForm builds the caption again from the new name.
    about.ReloadForm();
    EXPECT_EQ(about.Caption(), "About ZOL/TALVO zolaccountsreceivable - Software Version:  ");
}

TEST(AboutLoad, TheLauncherTakesItsOwnEmptyValues)
{
    // Under the launcher's name the district line is built from empty values rather than keeping
    // the design caption.
    zol::App::SetEXEName("ZOLHub");
    frmAbout& about = zol::Forms::Get<frmAbout>();
    EXPECT_EQ(about.lblabout[10]->text(), "District:   Site:   Year: 2000   AppID:   ModuleID: ");
    EXPECT_EQ(about.lblabout[9]->text(), "Client User: ");
    EXPECT_EQ(about.lblabout[13]->text(), "Server User: ");
}

TEST_F(AboutLoadWithSession, TheLinesCarryTheSessionAndAfterAReloadTheConnection)
{
    install();
    openSession();
    // The value's own leading blank follows the label's blank, which gives the two blanks in "Max
    // Connection Wait:  186".
    modZiveVizu::FSTstrConnectionWaitTime = " 186";
    modZiveVizu::FSTstrKeepAliveSeconds = "30";
    frmAbout& about = zol::Forms::Get<frmAbout>();
    EXPECT_EQ(usersecRequests(), 1);
    EXPECT_EQ(about.lblabout[9]->text(), "Client User: USER01");
    EXPECT_EQ(about.lblabout[10]->text(), "District: 123  Site: 0001  Year: 2024   AppID:   ModuleID: ");
    EXPECT_EQ(about.lblabout[13]->text(), "Server User: SRVUSER");
    EXPECT_EQ(about.lblabout[4]->text(), " Server:   ");

    // What a connect leaves behind, then the window is loaded again.
    DevLib::SERVER_INFO = serverInfo();
    libMain::gstrServer = "127.0.0.1";
    libMain::gstrPort = "29432";
    // A reload rebuilds every line from the values now set and loads the usersec grid again, so
    // two requests have been made in all.
    about.ReloadMe();
    // From the 47 characters, positions 1 to 8, 11 to 17 and 30 to 47 form the server line, and
    // positions 25 to 29 give the connection id "00042".
    EXPECT_EQ(about.lblabout[4]->text(), " Server: GLSRV01 v2.1.09 DATA-BLOCK-18CHARS");
    EXPECT_EQ(about.lblabout[5]->text(), "Connection ID : 00042");
    EXPECT_EQ(about.lblabout[11]->text(),
              "Server: 127.0.0.1  Port: 29432   Max Connection Wait:  186   Keep Alive: 30   Server Data Type: ");
    EXPECT_EQ(about.lblabout[9]->text(), "Client User: USER01");  // rebuilt, not prefixed twice
    EXPECT_EQ(usersecRequests(), 2);
}

TEST_F(AboutLoadWithSession, TheStatusBarsYearPictureLoadsTheBoxOnceHiddenWithOneUsersecRequest)
{
    install();
    openSession();
    bool show = false;
    // The status bar's fiscal-year picture loads the form without showing it; a second call reuses
    // the loaded form and makes no new request.
    modZOLEXERequired::GetFiscalYearPicture(show);
    modZOLEXERequired::GetFiscalYearPicture(show);
    frmAbout* about = zol::Forms::IfLoaded<frmAbout>();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->Visible());
    EXPECT_EQ(usersecRequests(), 1);
    EXPECT_EQ(about->lblabout[9]->text(), "Client User: USER01");
}

TEST_F(AboutLoadWithSession, TheRightsEnableTheLoggingBoxesAndTheDiagnosticsFrameOnEveryReload)
{
    QJsonObject config = zol::hub::DemoConfig();
    QJsonArray sessions = config["sessions"].toArray();
    QJsonObject s = sessions[0].toObject();
    // The first session gets the load-test right but not the logging right.
    s["booCanLog"] = false;
    s["booCanLoadTest"] = true;
    sessions[0] = s;
    config["sessions"] = sessions;
    install(config);
    openSession();

    frmAbout& about = zol::Forms::Get<frmAbout>();
    // The logging right is enforced: without it no box can be changed.
    for (const auto& [n, box] : about.chkLog)
        EXPECT_FALSE(box->isEnabled()) << n;
    EXPECT_FALSE(about.chkLogAll[1]->isEnabled());
    EXPECT_TRUE(about.fraInfo[4]->isEnabled());

    // The fake hub's values change the rights, and ReloadForm reads them again; it does not open a
    // new session.
    fake->SetValue("booCanLog", true);
    fake->SetValue("booCanLoadTest", false);
    about.ReloadForm();
    for (const auto& [n, box] : about.chkLog)
        EXPECT_TRUE(box->isEnabled()) << n;
    for (const auto& [n, box] : about.chkLoc)
        EXPECT_TRUE(box->isEnabled()) << n;
    for (const auto& [n, box] : about.chkLogAll)
        EXPECT_TRUE(box->isEnabled()) << n;
    EXPECT_FALSE(about.fraInfo[4]->isEnabled());

    // A withdrawn logging right disables the boxes again.
    fake->SetValue("booCanLog", false);
    fake->SetValue("booCanLoadTest", true);
    about.ReloadForm();
    EXPECT_FALSE(about.chkLog[0]->isEnabled());
    EXPECT_TRUE(about.fraInfo[4]->isEnabled());
    // A reload hides the two server tabs again.
    EXPECT_FALSE(about.SSTab1->isTabVisible(3));
    EXPECT_FALSE(about.SSTab1->isTabVisible(4));
}

TEST_F(AboutLoadWithSession, EachActivationRebuildsTheDistrictLineBeforeItsMarker)
{
    install();
    openSession();
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString line = "District: 123  Site: 0001  Year: 2024   AppID:   ModuleID:";
    // Repeated activations rebuild the line first, so the marker appears only once.
    about.Form_Activate();
    about.Form_Activate();
    EXPECT_EQ(about.lblabout[10]->text(), line + " [NONet4]");

    // The marker is Net4 only when this value's text is exactly "30319-30319"; the trailing blank
    // in the next write is enough to give NONet4.
    writeRegistry("[SOFTWARE/Microsoft/.NETFramework/policy/v4.0]\n30319=\"30319-30319\"\n");
    about.Form_Activate();
    EXPECT_EQ(about.lblabout[10]->text(), line + " [Net4]");
    writeRegistry("[SOFTWARE/Microsoft/.NETFramework/policy/v4.0]\n30319=\"30319-30319 \"\n");
    about.Form_Activate();
    EXPECT_EQ(about.lblabout[10]->text(), line + " [NONet4]");
}

TEST(AboutActivation, WithoutASessionTheMarkerStillStandsOnce)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // Without a session the design caption is kept, and three activations still leave a single
    // marker.
    for (int i = 0; i < 3; ++i)
        about.Form_Activate();
    EXPECT_EQ(about.lblabout[10]->text(), "di site year [NONet4]");
}

TEST(AboutRegistry, TheReaderAnswersByTheValuesType)
{
    // Each value in the store uses a different type prefix; the reader answers by that type.
    writeRegistry("[SOFTWARE/Test]\n"
                  "text=\"  two  blanks \"\n"
                  "plain=abc\n"
                  "expand=expand:\"%HOME%/x\"\n"
                  "number=dword:fffffffe\n"
                  "small=dword:0000001e\n"
                  "bytes=hex:01,00,ff\n"
                  "nobytes=hex:\n"
                  "multi=hex(7):61,00,62,00,00\n"
                  "qword=hex(b):01,00,00,00,00,00,00,00\n"
                  "broken=dword:xyz\n");
    // The default is returned for any value the reader cannot give: an unknown type, a malformed
    // value, a missing name or a missing key.
    const QVariant def("default");
    const auto read = [&](const char* name) {
        return frmAbout::GetRegistryValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", name, def);
    };
    EXPECT_EQ(read("text"), QVariant(QString("  two  blanks ")));
    EXPECT_EQ(read("plain"), QVariant(QString("abc")));
    EXPECT_EQ(read("expand"), QVariant(QString("%HOME%/x")));  // not expanded here
    // A dword is read as a signed 32-bit number, so fffffffe comes back as -2.
    EXPECT_EQ(read("number"), QVariant(qint32(-2)));
    EXPECT_EQ(read("small"), QVariant(qint32(30)));
    EXPECT_EQ(read("bytes"), QVariant(QByteArray("\x01\x00\xff", 3)));
    EXPECT_EQ(read("nobytes"), QVariant(QByteArray()));
    // A multi-string value comes back as one string with its NUL separators kept.
    EXPECT_EQ(read("multi"), QVariant(QString::fromLatin1("a\0b", 3)));
    EXPECT_EQ(read("qword"), def);   // a type the reader does not know
    EXPECT_EQ(read("broken"), def);  // malformed
    EXPECT_EQ(read("missing"), def);
    EXPECT_EQ(frmAbout::GetRegistryValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\None", "text", def), def);
    // Without a default the reader returns an invalid QVariant.
    EXPECT_FALSE(frmAbout::GetRegistryValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\None", "text").isValid());
    EXPECT_EQ(frmAbout::GetRegistryValue(0x80000001, "SOFTWARE\\Test", "text", def), def);  // no other root here
    // With ZOL_ROOT unset the reader finds no machine store at all.
    qunsetenv("ZOL_ROOT");
    EXPECT_EQ(read("text"), def);  // no machine store at all
}

TEST(AboutPackage, TheFiveViewsAndTheBuildAndInstallLabels)
{
    // Sections start with a "$" line, and every line ends in CR LF, as in the real package files.
    zoltest::writeFile(packageFile(), "$version\r\n1.2\r\n\r\n$Build Date And Time\r\n03/14/2024\r\n\r\n"
                                      "$Package\r\nline one\r\nline two\r\n$Client Description\r\nNorth site\r\n"
                                      "$User\r\nUSER01\r\nUSER02\r\n$Patch History\r\np1\r\n$Build\r\nB-77\r\n"
                                      "$Install\r\nbeta\r\n");
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString crlf = "\r\n";
    // The loading step showed the package description.
    EXPECT_EQ(about.txtZOLVersion->toPlainText().toStdString(),
              "Version: 1.2\nBuild date and time: 03/14/2024\n\n\nline one\nline two");  // CR LF three times
    EXPECT_EQ(about.lblVersion[0]->text(), "Package Description");
    // "$Build" is first found in "$Build Date And Time".
    EXPECT_EQ(about.lblVersion[3]->text(), "03/14/2024\r\n");
    // The install section's "beta" is shown as "Beta".
    EXPECT_EQ(about.lblVersion[1]->text(), "Beta");

    const struct {
        int option;
        const char* title;
        const char* text;
    } views[] = {
        {1, "Site Description of Package", "North site"},
        {2, "Users Defined for Package", "USER01\nUSER02"},
        {3, "Patch History", "p1"},
    };
    // Options 1 to 3 show their section's text in the text box and hide the file grid.
    for (const auto& v : views) {
        about.optVersion[v.option]->click();
        EXPECT_EQ(about.lblVersion[0]->text(), v.title);
        EXPECT_EQ(about.txtZOLVersion->toPlainText(), v.text);
        EXPECT_TRUE(about.txtZOLVersion->isHidden() == false);
        EXPECT_FALSE(about.zdgFileInfo->Visible());
    }
    // Option 4 swaps the text box for the file-version grid.
    about.optVersion[4]->click();
    EXPECT_EQ(about.lblVersion[0]->text(), "File Versions");
    EXPECT_FALSE(about.txtZOLVersion->isHidden() == false);
    EXPECT_TRUE(about.zdgFileInfo->Visible());

    // The install type is judged by its first letter, in either case: "d" and "Dev" give
    // Development, "B" and "beta" give Beta, and anything else, including nothing, gives
    // Production.
    const std::pair<const char*, const char*> installs[] = {
        {"d", "Development"}, {"Dev", "Development"}, {"B", "Beta"}, {"x", "Production"}, {"", "Production"}};
    for (const auto& [letter, type] : installs) {
        zoltest::writeFile(packageFile(), QByteArray("$Install\r\n") + letter + "\r\n");
        // Each option click reads the package file again, so the install label follows the newly
        // written file.
        about.optVersion[2]->click();
        EXPECT_EQ(about.lblVersion[1]->text(), type) << letter;
    }
}

TEST(AboutPackage, WithoutAPackageFileTheViewsAreEmpty)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // Without a file, every section reads as empty, but the version, build and CR LF parts are
    // still added.
    EXPECT_EQ(about.txtZOLVersion->toPlainText(), "Version: Build date and time: \n\n");
    EXPECT_EQ(about.lblVersion[3]->text(), "");
    EXPECT_EQ(about.lblVersion[1]->text(), "Production");
    about.optVersion[1]->click();
    EXPECT_EQ(about.txtZOLVersion->toPlainText(), "");
}

TEST(AboutPackage, TheSectionReaderReadsAMissingSectionAsEmptyAndRunsToTheEnd)
{
    const QString file = zoltest::writeFile(packageFile(), "$A\r\n$B\r\nb1\r\n\r\nb2\r\n");
    // "$a" finds "$A", so headers are matched without regard to case; a section whose next line is
    // another header is empty.
    EXPECT_EQ(frmAbout::GetFieldFromPackage(file, "$a"), "");  // the next line is a header
    // A section runs until the next header or the end of the file; inner blank lines are kept and
    // the last line break is dropped.
    EXPECT_EQ(frmAbout::GetFieldFromPackage(file, "$b"), "b1\r\n\r\nb2");
    EXPECT_EQ(frmAbout::GetFieldFromPackage(file, "$C"), "");
}

TEST(AboutFiles, TheLauncherFolderListsItsProgramFilesOnly)
{
    const QString root = zoltest::makeDir("install");
    modZOLEXERequired::gInstallRoot = root;
    const QString folder = zoltest::makeDir("install/zolhub");
    // The folder mixes files that should be listed with a text file, a file with no extension, a
    // hidden file and, below, a directory named like a library.
    for (const char* name : {"A.DLL", "b.Exe", "c.ocx", "notadll", "readme.txt", "libzol.so.2.1.4", "libplain.so",
                             "data", ".hidden.dll"})
        zoltest::writeFile(folder + "/" + name, "x");
    zoltest::writeFile(folder + "/zolhub", "#!/bin/sh\n");
    // The file without an extension that is listed is the one with the owner's execute bit.
    QFile::setPermissions(folder + "/zolhub", QFile::permissions(folder + "/zolhub") | QFile::ExeOwner);
    QDir(folder).mkdir("sub.dll");

    frmAbout& about = zol::Forms::Get<frmAbout>();
    QStringList names;
    // Entries start at 1, so a folder with nothing listed still leaves one entry in mudtFileInfo.
    for (int i = 1; i < about.mudtFileInfo.size(); ++i)
        names << about.mudtFileInfo[i].strFileTitle;
    // "notadll" is listed while "data" is not, so names are matched on their last letters rather
    // than on a dotted extension; ".hidden.dll", "readme.txt" and the "sub.dll" directory are all
    // left out.
    EXPECT_EQ(names, QStringList({"A.DLL", "b.Exe", "c.ocx", "libplain.so", "libzol.so.2.1.4", "notadll", "zolhub"}));
    ASSERT_EQ(about.zdgFileInfo->RowCount(), 7);
    EXPECT_EQ(about.zdgFileInfo->GetCell(1, 1), "A.DLL");
    // Row 5 is "libzol.so.2.1.4", whose version column shows the numbers after ".so."; "A.DLL" in
    // row 1 has no version.
    EXPECT_EQ(about.zdgFileInfo->GetCell(5, 2), "2.1.4");
    EXPECT_EQ(about.zdgFileInfo->GetCell(1, 2), "");
    EXPECT_FALSE(about.zdgFileInfo->GetCell(1, 3).isEmpty());
    EXPECT_EQ(about.mudtFileInfo[1].dtmLastModified, QFileInfo(folder + "/A.DLL").lastModified());

    // Once the folder is gone, reading it again empties the grid and leaves only the unused first
    // entry.
    QDir(folder).removeRecursively();
    about.GetFileInfo();
    EXPECT_EQ(about.zdgFileInfo->RowCount(), 0);
    EXPECT_EQ(about.mudtFileInfo.size(), 1);
}

TEST(AboutFiles, TheGridAnswersOnlyItsThreeColumns)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const struct {
        int column;
        const char* name;
        short width;
    } cases[] = {{1, "File Name", 1600}, {2, "Version", 500}, {3, "System File Date", 1100}, {4, "", 0}, {0, "", 0}};
    for (const auto& c : cases) {
        int column = c.column;
        QString name, mask, tags;
        zol::FieldControlType type = zol::zfcTextBox;
        zol::FieldControlAlign align = zol::zfaLeftJustify;
        bool password = false, displayOnly = false, visible = true, isDate = false;
        short width = 0, maxlen = 0;
        zol::ZOLCollectionPtr extra;
        about.zdgFileInfo_FetchColumnSetup(column, name, type, mask, align, password, displayOnly, width, maxlen,
                                           visible, isDate, tags, extra);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(displayOnly, c.width != 0);
    }
}

TEST(AboutLayout, AtTheDesignSizeTheControlsMoveToTheirPlaces)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    QCoreApplication::processEvents();
    // 15 twips is one pixel at 96 dots per inch, so each check allows one pixel either way.
    const auto near = [](int pixels, int twips) { return std::abs(zol::PixelsToTwips(pixels) - twips) <= 15; };
    EXPECT_TRUE(near(about.fraInfo[1]->width(), 12795));
    EXPECT_TRUE(near(about.fraInfo[1]->height(), 3975));
    EXPECT_TRUE(near(about.txtZOLVersion->width(), 12745));
    EXPECT_TRUE(near(about.zdgFileInfo->height(), 3085));
    EXPECT_TRUE(near(about.optVersion[2]->y(), 3725));
    EXPECT_TRUE(near(about.lblabout[7]->y(), 5965));
    EXPECT_TRUE(near(about.lblabout[8]->y(), 6330));
    EXPECT_TRUE(near(about.Line1->y(), 6695));
    EXPECT_TRUE(near(about.lblabout[2]->y(), 6755));
    EXPECT_TRUE(near(about.zdgUsersec->width(), 12795));
    EXPECT_TRUE(near(about.zdgUsersec->height(), 3885));
    EXPECT_EQ(about.Width(), 13005);

    // Requests below the design size are not kept: the window ends at 8040 twips wide and about
    // 8200 high.
    about.SetWidth(5000);
    about.SetHeight(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(about.Width(), 8040);
    EXPECT_NEAR(about.Height(), 8200, 15);  // whole pixels
}

TEST(AboutLogo, TheLogoLabelsTheTitleAndThePicturesOpenTheWebAddress)
{
    QList<QUrl> opened;
    // Every address the form tries to open is recorded, and false reports a failed open.
    zol::ReplacedSeam opener(about::urlOpenerSeam, [&](const QUrl& u) {
        opened << u;
        return false;  // a failure shows nothing
    });
    frmAbout& about = zol::Forms::Get<frmAbout>();
    for (const auto& [i, label] : about.Label1)
        about.Label1_Click(i);
    about.lblabout_Click(0);
    about.picBigIcon_Click();
    about.Picture1_Click();
    // Six Label1 labels plus three other clicks make the nine opens.
    EXPECT_EQ(opened.size(), 9);
    for (const QUrl& u : opened)
        EXPECT_EQ(u.toString(), frmAbout::kWebAddress);

    opened.clear();
    // Other labels and double clicks open nothing and show no dialog, except the fourth logo
    // label, Label1[3], tested below.
    about.lblabout_Click(3);
    about.picBigIcon_DblClick();
    about.Label1_DblClick(2);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());

    // Answering No means no test error is raised.
    zoltest::dialogs().SetNextAnswer(zol::vbNo);
    about.Label1_DblClick(3);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt, "Create a test error?");
    EXPECT_EQ(zoltest::dialogs().shown[0].title, "Test Zivevizu Error");
}

TEST(AboutLogo, ARealDoubleClickOpensTheWebAddressOnce)
{
    QList<QUrl> opened;
    zol::ReplacedSeam opener(about::urlOpenerSeam, [&](const QUrl& u) {
        opened << u;
        return true;
    });
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    QWindow* window = about.windowHandle();
    ASSERT_NE(window, nullptr);
    const QList<QWidget*> targets{about.Label1[0], about.Label1[3], about.lblabout[0], about.Picture1,
                                  about.picBigIcon};
    for (QWidget* target : targets) {
        opened.clear();
        zoltest::dialogs().shown.clear();
        zoltest::dialogs().SetNextAnswer(zol::vbNo);
        // Points are given in the window's coordinates, which the form's client area shares.
        const QPoint at = target->mapTo(&about, target->rect().center());
        // Press, release, press, release: the window system makes the
        // second press a double click.
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(opened.size(), 1) << target->objectName().toStdString();
        // Only the third logo label's double click offers the test error.
        EXPECT_EQ(zoltest::dialogs().shown.size(), target == about.Label1[3] ? 1 : 0)
            << target->objectName().toStdString();
        // A later single click is a click again.
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        // The double click opened once, so a plain click makes the second.
        EXPECT_EQ(opened.size(), 2) << target->objectName().toStdString();
    }
    // Another button makes no click.
    opened.clear();
    QTest::mouseClick(window, Qt::RightButton, {}, about.Picture1->mapTo(&about, about.Picture1->rect().center()));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(AboutLogo, AfterTheTestErrorBoxTheNextClickOnTheLabelIsAClickAgain)
{
    QList<QUrl> opened;
    zol::ReplacedSeam opener(about::urlOpenerSeam, [&](const QUrl& u) {
        opened << u;
        return true;
    });
    // The real box, shown modally.
    zol::ReplacedSeam realDialogs(zol::dialogsSeam, std::make_unique<zol::QtDialogs>());
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    QWindow* window = about.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = about.Label1[3]->mapTo(&about, about.Label1[3]->rect().center());

    // While "Create a test error?" is up the user lets go of the button,
    // then answers No with Escape.
    QString asked;
    // The box is found from inside that modal loop: the callback retries every 10 ms until the box
    // is visible, then releases the button there and answers No with Escape.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        asked = box->text();
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTest::keyClick(box, Qt::Key_Escape);
    };
    QTimer::singleShot(0, answer);
    // Press, release, press: the window system makes the second press a
    // double click, which opens the box. (Qt Test spaces a press after a
    // release apart by the double-click time, unless told otherwise.)
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // The second press returns only after the box has closed, so the question is already recorded.
    EXPECT_EQ(asked, QStringLiteral("Create a test error?"));
    EXPECT_EQ(opened.size(), 1);  // the double click's own click

    // The next click opens the web address.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(opened.size(), 2);
}

TEST(AboutLayout, EveryCaptionShowsWholeOnEveryTab)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    EXPECT_EQ(about.cmdVersionCopy->text(), "Copy version, package and usersec info to clipboard and file");
    // The hidden tabs as well, as they show when made visible.
    about.SSTab1->setTabVisible(3, true);
    about.SSTab1->setTabVisible(4, true);
    // Each tab is shown and laid out in turn; any caption that does not fit is listed in the
    // failure.
    for (int tab = 0; tab < 5; ++tab) {
        about.SSTab1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(zoltest::clippedCaptions(about).join('\n').toStdString(), "") << "tab " << tab;
    }
}

TEST(AboutLayout, TheWindowKeepsItsSizeItsLabelsDrawFromTheTopAndThePicturesShowTheBackground)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    QCoreApplication::processEvents();
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(about.minimumSize(), about.size());
    EXPECT_EQ(about.maximumSize(), about.size());

    QList<QLabel*> labels{about.lblabout[0], about.lblabout[1], about.lblabout[2], about.lblabout[7],
                          about.lblabout[8]};
    for (const auto& [i, label] : about.Label1)
        labels << label;
    for (QLabel* label : labels)
        EXPECT_TRUE(label->alignment() & Qt::AlignTop) << label->objectName().toStdString();

    // Each picture box is grabbed and compared pixel by pixel with the window colour; any other
    // pixel is counted.
    const QColor background = about.palette().color(QPalette::Window);
    for (zol::PictureBox* box : {about.Picture1, about.picBigIcon}) {
        const QImage image = box->grab().toImage();
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                other += image.pixelColor(x, y).rgb() != background.rgb();
        EXPECT_EQ(other, 0) << box->objectName().toStdString();
    }
}

TEST(AboutLayout, TheTabsOfTheServersStandAsDesigned)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    QFrame* diag = about.fraInfo[4];
    const auto near = [](int pixels, int twips) { return std::abs(zol::PixelsToTwips(pixels) - twips) <= 15; };
    // Each entry gives a control's name and its expected left, top, width and height in twips,
    // measured within the diagnostics frame.
    const struct {
        const char* name;
        int l, t, w, h;
    } places[] = {
        {"Label2(0)", 1020, 120, 855, 255},      {"zdlTestServer", 1920, 60, 1395, 330},
        {"ztbDiag(0)", 0, 420, 2955, 315},       {"ztbDiag(1)", 0, 840, 2955, 315},
        {"cmdDiag(0)", 3000, 420, 1575, 375},    {"cmdDiag(1)", 4800, 420, 1395, 375},
        {"cmdDiag(2)", 6420, 420, 1275, 375},    {"cmdDiag(3)", 3000, 840, 1575, 375},
        {"cmdDiag(4)", 4800, 840, 1395, 375},    {"cmdDiag(5)", 6420, 840, 1275, 375},
        {"cmdDiag(6)", 7800, 660, 1155, 375},    {"lblDiag(0)", 9180, 60, 3495, 375},
        {"lblDiag(1)", 9180, 540, 3495, 375},    {"lblResult(0)", 120, 1500, 10455, 315},
        {"lblResult(5)", 120, 3300, 10455, 315},
    };
    for (const auto& p : places) {
        const QWidget* w = diag->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        // The position is mapped into the frame, so controls inside nested widgets are measured
        // from the same origin.
        const QRect r(w->mapTo(diag, QPoint(0, 0)), w->size());
        EXPECT_TRUE(near(r.x(), p.l) && near(r.y(), p.t) && near(r.width(), p.w) && near(r.height(), p.h))
            << p.name << " at " << zol::PixelsToTwips(r.x()) << "," << zol::PixelsToTwips(r.y()) << " "
            << zol::PixelsToTwips(r.width()) << "x" << zol::PixelsToTwips(r.height());
    }
    EXPECT_EQ(diag->findChild<QLabel*>("Label2(0)")->text(), "Server:");
    EXPECT_TRUE(diag->findChild<QLabel*>("Label2(0)")->alignment() & Qt::AlignRight);
    EXPECT_EQ(about.ztbDiag[0]->Caption(), "Custom Trans:");
    EXPECT_EQ(about.ztbDiag[1]->Caption(), "Custom number of bytes:");
    for (const auto& [i, b] : about.cmdDiag)
        EXPECT_EQ(b->toolTip(), i == 0 || i == 3 ? "Send with the custom Trans/Bytes" : "") << i;
    QList<QLabel*> boxed{about.lblDiag[0], about.lblDiag[1]};
    for (const auto& [k, label] : about.lblResult)
        boxed << label;
    for (QLabel* label : boxed) {
        EXPECT_NE(label->frameShape(), QFrame::NoFrame) << label->objectName().toStdString();
        EXPECT_EQ(label->font().family(), "Arial") << label->objectName().toStdString();
        EXPECT_EQ(label->font().pointSizeF(), 9.75) << label->objectName().toStdString();
    }

    // The logging tab's two grids head their rows, each with the class names.
    const auto texts = [](const QWidget* frame) {
        QStringList t;
        for (const QLabel* l : frame->findChildren<QLabel*>())
            t << l->text();
        return t;
    };
    const QStringList rows{"Abnormal End", "DEBUG", "Statistics", "Database"};
    for (const auto& [frame, heading] :
         {std::pair<const QWidget*, QString>{about.fraLog, "Class/Type"}, {about.fraLoc, "Class/Location"}}) {
        const QStringList t = texts(frame);
        EXPECT_TRUE(t.contains(heading)) << heading.toStdString();
        for (const QString& row : rows)
            EXPECT_TRUE(t.contains(row)) << heading.toStdString() << " " << row.toStdString();
    }
}

TEST(AboutWindow, OkHidesAndCentredTextIsKept)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.Show();
    about.cmdOk->click();
    EXPECT_FALSE(about.Visible());
    EXPECT_TRUE(about.IsLoaded());

    about.psmCenterText("centred");
    about.psmCenterText(QString(400, 'W'));  // wider than the window
    ASSERT_EQ(about.Printed().size(), 2);
    EXPECT_GT(about.Printed()[0].x, 0);
    EXPECT_LT(about.Printed()[1].x, 0);
    EXPECT_GT(about.Printed()[1].y, about.Printed()[0].y);
}

namespace {

// File names in tab order: entry 0 names the first tab's picture, and so on.
const char* const kTabPictures[] = {"program-info", "package-info", "usersec", "logging", "diagnostics"};

QString docsFolder()
{
    // The docs folder is found relative to the test data folder given at build time.
    return QDir::cleanPath(QStringLiteral(ZOL_TEST_DATA_DIR) + QStringLiteral("/../../../docs"));
}

// A picture of one colour (the offscreen platform's black one) or none.
bool blank(const QImage& image)
{
    if (image.isNull())
        return true;
    // Every third pixel in each direction is compared with the first pixel.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

}  // namespace

// Not a check: writes docs/about.png and docs/about-<tab>.png, pictures of
// the About box and each of its tabs as an X server draws them, for review.
// It starts a private X server and runs the next test in a child process
// with the X platform. Run it on its own:
//   build/tests/test_about --gtest_also_run_disabled_tests --gtest_filter='*ScreenshotsOfTheRealWindow'
TEST(AboutPictures, DISABLED_ScreenshotsOfTheRealWindow)
{
    zoltest::X11Display x;
    // The test fails if no X server can be started.
    ASSERT_TRUE(x.start()) << "no X server (Xvfb)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs this same test binary, filtered to the drawing test below, and the
    // environment makes it use the X platform on the private display.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=AboutLoadWithSession.DISABLED_DrawTheTabsOnX"});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.readAll().toStdString();
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // The check for one passed test rejects a run in which the child skipped the drawing test,
    // which would still exit with code 0.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const char* tab : kTabPictures) {
        const QString file = docsFolder() + "/about-" + tab + ".png";
        EXPECT_FALSE(blank(QImage(file))) << file.toStdString();
    }
    // The files are read back, so a blank or missing picture fails here even if the child passed.
    EXPECT_FALSE(blank(QImage(docsFolder() + "/about.png")));
}

// The child's part of the test above: draws every tab on the X server and
// saves what the server shows of the window.
TEST_F(AboutLoadWithSession, DISABLED_DrawTheTabsOnX)
{
    // The test only makes sense on the X platform; anywhere else it is skipped.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X platform; run through the test above";
    install();
    openSession();
    // Fixed package text and a fixed clock make each picture show the same values on every run.
    zoltest::writeFile(packageFile(), "$version\r\n2.1.4375\r\n$Build Date And Time\r\n03/14/2026 10:15\r\n"
                                      "$Package\r\nZOLServerTest support and test console\r\n$Install\r\nP\r\n");
    zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30)));
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.SSTab1->setTabVisible(3, true);
    about.SSTab1->setTabVisible(4, true);
    about.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, 10000));
    for (int tab = 0; tab < 5; ++tab) {
        about.SSTab1->setCurrentIndex(tab);
        // The short pause gives the X server time to draw the new tab before it is grabbed.
        zoltest::settle(300);
        EXPECT_EQ(zoltest::clippedCaptions(about).join('\n').toStdString(), "") << "tab " << tab;
        // What the X server holds of the window, not what the widgets would
        // paint into a picture of their own.
        const QImage picture = about.screen()->grabWindow(about.winId()).toImage();
        ASSERT_FALSE(blank(picture)) << "tab " << tab;
        const QString file = docsFolder() + "/about-" + kTabPictures[tab] + ".png";
        ASSERT_TRUE(picture.save(file)) << file.toStdString();
        // The first tab's picture is also saved as the window's main picture.
        if (tab == 0) {
            ASSERT_TRUE(picture.save(docsFolder() + "/about.png"));
        }
    }
}
