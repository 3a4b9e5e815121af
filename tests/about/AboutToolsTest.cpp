// The About box's user-security tab and help requests, its support texts,
// its screen tools and the system-information program.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTableView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>

#include "support/SeamFakes.h"
#include "about/frmAbout.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "runtime/ZOLCollection.h"
#include "hub/HubConfig.h"
#include "protocol/HubProtocol.h"
#include "session/SessionTestSupport.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "support/FakeHub.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

namespace {

// Path of the package file whose version, package and patch-history lines show up in the support
// texts; the tests write kPackage or their own text here, and one test runs without it.
QString packageFile() { return qEnvironmentVariable("APPDATA") + "/zol/Updates/package.txt"; }

// Each "$" line heads a section, and the lines after it, up to the next "$" line, are that
// section's text; all lines end with CR LF.
const QByteArray kPackage = "$version\r\n2.1.4375\r\n$Package\r\nConsole\r\nfor the servers\r\n"
                            "$Patch History\r\nP1 first\r\nP2 second\r\n";

// Makes a "machine" folder, points ZOL_ROOT at it and writes the text there as registry.ini, which
// GetKeyValue and StartSysInfo read keys from; the last key-reader check shows a lookup failing
// once ZOL_ROOT is unset.
void writeRegistry(const QByteArray& ini)
{
    const QString root = zoltest::makeDir("machine");
    qputenv("ZOL_ROOT", root.toUtf8());
    zoltest::writeFile(root + "/registry.ini", ini);
}

// One usersec entry as the hub configuration carries it: the program name under "Program" and its
// parameter text under "parms".
QJsonObject entry(const QString& program, const QString& parms)
{
    return QJsonObject{{"Program", program}, {"parms", parms}};
}

// A parameter text whose origin and name/user/district fields are filled.
QString fullParms(const QString& parms, const QString& origin, const QString& name)
{
    // Pads to the fixed layout of a parameter field: 72 characters of parameters, then origin and
    // name at 8 each, so the origin starts at the 73rd character; leftJustified only pads and
    // never cuts, so a longer part shifts the parts after it.
    return parms.leftJustified(72) + origin.leftJustified(8) + name.leftJustified(8);
}

class AboutTools : public sessiontest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Resets the program-wide list of disabled forms to the bounds 0..0, so no entries from an
        // earlier test carry over.
        modZOLEXERequired::DisabledForms().ReDim(0, 0);
        // Pins the fake clock to one moment so every time the code takes is the same from run to
        // run.
        zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 3, 4), QTime(17, 8, 9)));
    }
    // Installs a fake hub whose demo configuration carries the given usersec entries, then opens
    // the session; the install must come first so the session talks to that fake. Returns the
    // About form from the forms registry.
    frmAbout& load(const QJsonArray& usersec)
    {
        QJsonObject config = zol::hub::DemoConfig();
        config["usersec"] = usersec;
        fake = zol::hub::FakeHubLink::Install(config);
        openSession();
        return zol::Forms::Get<frmAbout>();
    }
    // The arguments of the calls of a member of the session server.
    QList<QStringList> callsOf(const QString& member) const
    {
        // Walks the fake's recorded calls in order and keeps, for each call of the named member,
        // its arguments decoded to text, one list per call, so a test can compare whole argument
        // lists.
        QList<QStringList> calls;
        for (const QJsonObject& c : fake->Calls)
            if (c.value("member").toString() == member) {
                QStringList args;
                for (const QJsonValue& v : c.value("args").toArray())
                    args << zol::hub::DecodeValue(v).toString();
                calls << args;
            }
        return calls;
    }
    // Counts the calls of MessageToNEB; the refresh test compares this count before and after a
    // refresh.
    int usersecRequests() const
    {
        int n = 0;
        for (const QJsonObject& c : fake->Calls)
            if (c.value("member").toString() == "MessageToNEB")
                ++n;
        return n;
    }
    // Set by load or by a test that installs its own hub; empty until then, so callsOf and
    // usersecRequests need one of those first.
    std::shared_ptr<zol::hub::FakeHubLink> fake;
};

// Joins the first four cells of each grid row with "|"; rows and cells are both counted from 1.
QStringList rowsOf(const frmAbout& about)
{
    QStringList rows;
    for (int r = 1; r <= about.zdgUsersec->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 4; ++c)
            cells << about.zdgUsersec->GetCell(r, c);
        rows << cells.join("|");
    }
    return rows;
}

// The grid counts rows from 1 and the model from 0; a row counts as marked only when its first
// cell's background is exactly pure green.
bool green(const frmAbout& about, int row)
{
    const QVariant v = about.zdgUsersec->view()->model()->index(row - 1, 0).data(Qt::BackgroundRole);
    return v.isValid() && v.value<QColor>() == QColor(0, 255, 0);
}

}  // namespace

TEST_F(AboutTools, TheListIsSortedByCharacterCodeAndShownInFourColumns)
{
    // The entries come in unsorted: the two "A" entries are ordered by their parameters, and "abc"
    // lands after "LONGID1234", so the sort goes by character code with upper case before lower
    // case.
    frmAbout& about = load({entry("B", "p"), entry("A", "z"), entry("A", "b"), entry("abc", "x"),
                            entry("LONGID1234", fullParms(" in  ner ", "ORIGIN01", "NAMEDI01"))});
    // Five entries give an upper bound of 5, so the lines are stored from index 1.
    ASSERT_EQ(about.strUsersecLines.UBound(), 5);
    const QString blank70(70, ' ');
    const QString blank8(8, ' ');
    // Each row holds the program cut or padded to 8 characters, the parameters in a 70-wide cell,
    // then origin and name, each 8 wide and blank when unfilled.
    const QStringList expected{
        "A       |" + QString("b").leftJustified(70) + "|" + blank8 + "|" + blank8,
        "A       |" + QString("z").leftJustified(70) + "|" + blank8 + "|" + blank8,
        "B       |" + QString("p").leftJustified(70) + "|" + blank8 + "|" + blank8,
        "LONGID12|" + QString("^in^^ner^^^^").leftJustified(70).replace(12, 58, QString(58, ' ')) +
            "|ORIGIN01|NAMEDI01",
        "abc     |" + QString("x").leftJustified(70) + "|" + blank8 + "|" + blank8,
    };
    // The parameter column runs to column 78 of the line: the blanks of the
    // parameter text up to the origin are marked too.
    QStringList rows = rowsOf(about);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], expected[0]);
    EXPECT_EQ(rows[1], expected[1]);
    EXPECT_EQ(rows[2], expected[2]);
    // The long row is checked piece by piece: "LONGID1234" is cut to its first 8 characters,
    // blanks in the parameter cell show as "^", and origin and name land in the last two cells.
    EXPECT_EQ(rows[3].left(9), "LONGID12|");
    EXPECT_TRUE(rows[3].mid(9, 70).startsWith("^in^^ner"));
    EXPECT_EQ(rows[3].mid(79), "|ORIGIN01|NAMEDI01");
    EXPECT_EQ(rows[4], expected[4]);

    // Asks for the setup of column 2: its header is a 70-digit ruler, it is left-justified, and it
    // carries six extra settings, one a fixed width of 7600.
    int column = 2;
    QString name, mask, tags;
    zol::FieldControlType type = zol::zfcTextBox;
    zol::FieldControlAlign align = zol::zfaRightJustify;
    bool password = false, displayOnly = false, visible = true, isDate = false;
    short width = 0, maxlen = 0;
    auto extra = std::make_shared<zol::ZOLCollection>();
    about.zdgUsersec_FetchColumnSetup(column, name, type, mask, align, password, displayOnly, width, maxlen, visible,
                                      isDate, tags, extra);
    EXPECT_EQ(name, QString("1234567890").repeated(7));
    EXPECT_EQ(align, zol::zfaLeftJustify);
    EXPECT_EQ(extra->Count(), 6);
    EXPECT_EQ(extra->Item("ColFixedWidth").toInt(), 7600);
}

TEST_F(AboutTools, SearchMarksEveryMatchingRowTheLastOneIncludedAndGoesToTheFirst)
{
    // "CCC" holds "ONE more", so matching ignores case; the search marks rows 1 and 3 and makes
    // the first match the current row.
    frmAbout& about = load({entry("AAA", "one"), entry("BBB", "two words"), entry("CCC", "ONE more")});
    about.ztbSearchUsersec->SetText("one");
    EXPECT_TRUE(green(about, 1));
    EXPECT_FALSE(green(about, 2));
    EXPECT_TRUE(green(about, 3));  // the last data row is searched too
    EXPECT_EQ(about.zdgUsersec->CurrentRow(), 1);

    // Only row 2 matches "^", because the grid shows the blank inside "two words" as "^"; the
    // earlier marks are cleared and the current row moves to the match.
    about.ztbSearchUsersec->SetText("^");  // the marked blank of "two words"
    EXPECT_FALSE(green(about, 1));
    EXPECT_TRUE(green(about, 2));
    EXPECT_EQ(about.zdgUsersec->CurrentRow(), 2);

    about.ztbSearchUsersec->SetText(" ");  // blanks only: nothing marked
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(green(about, r)) << r;
    // An empty search text clears every mark too.
    about.ztbSearchUsersec->SetText("");
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(green(about, r)) << r;
}

TEST_F(AboutTools, ThePopUpCaptionsAndTheHelpRequestsCarryTheirArguments)
{
    // Moving to row 1, column 2 fills both captions with the program's padded name; the pop-up
    // caption adds the shortcut text, and the pop-up entry turns visible.
    frmAbout& about = load({entry("ABC", "p")});
    EXPECT_FALSE(about.mnuPopUpUserSec->isVisible());
    about.zdgUsersec->GotoCell(1, 2);
    EXPECT_EQ(about.mnuPopUpUserSec->text(), "Open MTUS Manual to Usersec: ABC      [Ctrl+F1]");
    EXPECT_EQ(about.mnuUsersec->text(), "Open MTUS Manual to Usersec: ABC     ");
    EXPECT_TRUE(about.mnuPopUpUserSec->isVisible());

    about.zdgUsersec_GridMouseButton(1);  // a left click opens nothing
    EXPECT_FALSE(about.mnuPopUpRoot->isVisible());
    about.zdgUsersec_GridMouseButton(2);  // one data row is enough
    EXPECT_TRUE(about.mnuPopUpRoot->isVisible());
    about.mnuPopUpRoot->hide();

    // Three pop-up entries and the list button, in this order. The expected argument lists follow
    // the same order: the manual at the program's topic in lower case, the manual with no topic, a
    // "showmain" request, and the usersec list for "zolservertest".
    about.mnuPopUpUserSec->trigger();
    about.mnuPopUpMTUS->trigger();
    about.mnuPopUpDocs->trigger();
    about.cmdList_Click();
    const QList<QStringList> expected{
        {"open", "mtus", "abc", "us"},
        {"open", "mtus", "", ""},
        {"showmain", "", "", ""},
        {"usersec", "", "zolservertest", ""},
    };
    EXPECT_EQ(callsOf("HelpAddRequest"), expected);
}

TEST_F(AboutTools, WithoutEntriesNoRowsAndNoMenu)
{
    // With an empty list, a right click opens no menu and the search has no row to go to, so the
    // current row stays 0.
    frmAbout& about = load({});
    EXPECT_EQ(about.zdgUsersec->RowCount(), 0);
    about.zdgUsersec_GridMouseButton(2);
    EXPECT_FALSE(about.mnuPopUpRoot->isVisible());
    about.ztbSearchUsersec->SetText("a");
    EXPECT_EQ(about.zdgUsersec->CurrentRow(), 0);
}

TEST_F(AboutTools, ARefreshAsksAgainAndANestedRefreshIsIgnored)
{
    frmAbout& about = load({entry("AAA", "p")});
    // Counts the requests already made while loading, so only the refresh's own request is
    // measured.
    const int before = usersecRequests();
    int nested = 0;
    // The handler runs while the refresh fills the grid, so the refresh it starts is nested inside
    // the one still running.
    QObject::connect(about.zdgUsersec, &zol::ZOLDataGrid::FetchCellValue, &about, [&](int column) {
        if (column == 1) {
            ++nested;
            about.cmdRefresh_Click();  // while the refresh runs
        }
    });
    about.cmdRefresh_Click();
    EXPECT_EQ(nested, 1);
    // Two refreshes started but only one request went out, so the nested one sent nothing; the
    // last recorded call holds "REFRESH".
    EXPECT_EQ(usersecRequests(), before + 1);
    const QByteArray last = QJsonDocument(fake->Calls.last()).toJson();
    EXPECT_TRUE(last.contains("REFRESH"));
}

// ---- Support texts ------------------------------------------------------------------------

namespace {

// Sets the session values held in modZiveVizu that the support texts report; they are
// program-wide, so they stay set for later tests in the same process.
void fillSessionValues()
{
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
    FSTstrHUBVersion = "2.1";
    FSTstrKeepAliveSeconds = "30";
    FSTstrConnectionWaitTime = "90";
    FSTstrServerDataType = "A";
}

void fillList(frmAbout& about, int entries)
{
    // ReDim(0, entries) leaves slot 0 unused and fills 1..entries. For i = 3 the line is "ID03"
    // padded to 8, "P 3" padded to 72, "ORG" and "DI" padded to 8 each, then 90 blanks: 186
    // characters in all.
    about.strUsersecLines.ReDim(0, entries);
    for (int i = 1; i <= entries; ++i)
        about.strUsersecLines[i] = QString("ID%1").arg(i, 2, 10, QChar('0')).leftJustified(8) +
                                   fullParms(QString("P %1").arg(i), "ORG", "DI") + QString(90, ' ');
}

// The golden file's text; ZOL_UPDATE_GOLDEN=1 writes what the code makes now, to be reviewed.
QString golden(const QString& name, const QString& made)
{
    const QString file = QStringLiteral(ZOL_TEST_DATA_DIR "/") + name;
    // Writing before reading makes the comparison pass whatever the code made, so the golden files
    // only guard the texts when the variable is unset; both sides use Latin-1.
    if (qEnvironmentVariableIsSet("ZOL_UPDATE_GOLDEN"))
        zoltest::writeFile(file, made.toLatin1());
    return QString::fromLatin1(zoltest::readFile(file));
}

}  // namespace

TEST(AboutSupport, TheSupportFileAndTheVersionTextMatchTheirGoldenFiles)
{
    fillSessionValues();
    // The same fixed moment as the fixture uses, since this test has no fixture and the golden
    // files must match any time in the texts.
    zoltest::fakeClock().SetNow(QDateTime(QDate(2026, 3, 4), QTime(17, 8, 9)));
    zoltest::writeFile(packageFile(), kPackage);
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // Counts 0, 4, 5 and 9 sit on both sides of the rows where the ruler repeats: an empty list, a
    // list just short of the first repeat, and lists that just reach the first and the second
    // repeat.
    for (int entries : {0, 4, 5, 9}) {
        fillList(about, entries);
        const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
        about.SaveUserInfoToFile(file);
        const QString written = QString::fromLatin1(zoltest::readFile(file));
        EXPECT_EQ(written, golden(QString("verinfo-%1.golden").arg(entries), written)) << entries;
        const QString text = about.VersionInfoText();
        EXPECT_EQ(text, golden(QString("versioninfo-%1.golden").arg(entries), text)) << entries;
    }
    // Ruler 2 stands again before the 5th and the 9th row.
    fillList(about, 9);
    // Three is the ruler's first appearance plus the repeats before the 5th and the 9th row.
    EXPECT_EQ(about.VersionInfoText().count("12345678 - 1234567890"), 3);
}

TEST(AboutSupport, WithoutAPackageFileTheVersionAndPackageLinesStandAlone)
{
    // No package file is written here. The labels stay with empty values, and the two texts lay
    // them out differently: the support file has no blank after the colon, while the version text
    // has one and puts blank lines between sections.
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    about.SaveUserInfoToFile(file);
    const QString written = QString::fromLatin1(zoltest::readFile(file));
    EXPECT_TRUE(written.contains("\r\nVersion:\r\nPackage info:\r\nUsersec:\r\n------EOD------\r\n"));
    const QString text = about.VersionInfoText();
    EXPECT_TRUE(text.contains("\r\n\r\nVersion: \r\n\r\nPackage info: \r\n\r\n\r\nPatch history: \r\n\r\n\r\nUsersec:"));
}

TEST_F(AboutTools, NeitherTextHoldsTheSessionsSecrets)
{
    // The secrets go into the first session of the demo configuration before the hub is installed,
    // so the session opened afterwards holds them.
    QJsonObject config = zol::hub::DemoConfig();
    QJsonArray sessions = config["sessions"].toArray();
    QJsonObject s = sessions[0].toObject();
    s["strKeyString1"] = "KEYONE-SECRET";
    s["strKeyString2"] = "KEYTWO-SECRET";
    s["strBeginSentinel"] = "BEGIN-SECRET";
    s["strEndSentinel"] = "END-SECRET";
    s["strSecurityParms"] = "PARMS-SECRET";
    sessions[0] = s;
    config["sessions"] = sessions;
    fake = zol::hub::FakeHubLink::Install(config);
    openSession();
    fillSessionValues();
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    about.SaveUserInfoToFile(file);
    // Answering Yes and queuing a file name makes the version copy save to that file as well, so
    // all three outputs exist; the opener is replaced so no folder is opened.
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    const QString saved = zoltest::tempRoot() + "/VersionInfo.txt";
    zoltest::dialogs().SetNextText(saved);
    zol::ReplacedSeam opener(about::urlOpenerSeam, [](const QUrl&) { return true; });
    about.cmdVersionCopy_Click();
    const QString texts[] = {QString::fromLatin1(zoltest::readFile(file)),
                             QString::fromLatin1(zoltest::readFile(saved)), QGuiApplication::clipboard()->text()};
    for (const QString& text : texts) {
        // Each output must be non-empty, so an output that was never made cannot pass by holding
        // nothing.
        EXPECT_FALSE(text.isEmpty());
        for (const char* secret : {"KEYONE-SECRET", "KEYTWO-SECRET", "BEGIN-SECRET", "END-SECRET", "PARMS-SECRET",
                                   "DEMO0001SESSION0000000000000000001"})
            EXPECT_FALSE(text.contains(secret)) << secret;
    }
}

TEST(AboutSupport, TheVersionCopyFillsTheClipboardAndSavesOnRequest)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    fillList(about, 2);
    QList<QUrl> opened;
    zol::ReplacedSeam opener(about::urlOpenerSeam, [&](const QUrl& u) {
        opened << u;
        return true;
    });
    // Answering No to the save question puts the text on the clipboard only and opens no folder.
    zoltest::dialogs().SetNextAnswer(zol::vbNo);
    about.cmdVersionCopy_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), about.VersionInfoText());
    EXPECT_TRUE(opened.isEmpty());

    // Answering Yes with a file name saves the clipboard text plus a closing CR LF, and opens the
    // log folder under APPDATA once, making that folder if it is missing.
    const QString saved = zoltest::tempRoot() + "/VersionInfo.txt";
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    zoltest::dialogs().SetNextText(saved);
    about.cmdVersionCopy_Click();
    EXPECT_EQ(QString::fromLatin1(zoltest::readFile(saved)), about.VersionInfoText() + "\r\n");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), qEnvironmentVariable("APPDATA") + "/zol/log");
    EXPECT_TRUE(QDir(opened[0].toLocalFile()).exists());  // made when missing

    // A file that cannot be written is reported, and the browser stays shut.
    zoltest::dialogs().shown.clear();
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    zoltest::dialogs().SetNextText(zoltest::tempRoot() + "/no/such/folder/VersionInfo.txt");
    about.cmdVersionCopy_Click();
    // Three dialogs: the save question, the file dialog and the failure report, which comes third.
    ASSERT_EQ(zoltest::dialogs().shown.size(), 3);
    EXPECT_TRUE(zoltest::dialogs().shown[2].prompt.startsWith("The version information could not be saved to the file: "));
    EXPECT_EQ(opened.size(), 1);

    // Cancelled: nothing written, nothing opened.
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    // No file name is queued for the dialog this time; the old file is removed, so its absence
    // afterwards shows nothing was written.
    QFile::remove(saved);
    about.cmdVersionCopy_Click();
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(opened.size(), 1);
}

TEST(AboutSupport, PackageTextBeyondAsciiComesBackInBothTexts)
{
    // A name with characters outside ASCII, written as UTF-8 into both the package section and the
    // patch-history section.
    const QString name = QStringLiteral(u"\u0141ukasz W\u00f3jcik");
    zoltest::writeFile(packageFile(), "$version\r\n2.1\r\n$Package\r\nMade by " + name.toUtf8() +
                                          "\r\n$Patch History\r\nP1 " + name.toUtf8() + "\r\n");
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString file = zoltest::makeDir("video") + "/verinfo.zcap";
    about.SaveUserInfoToFile(file);
    // Read back as UTF-8, the support file holds the name unchanged on the package line.
    EXPECT_TRUE(QString::fromUtf8(zoltest::readFile(file)).contains("\r\nPackage info:Made by " + name + "\r\n"));

    const QString saved = zoltest::tempRoot() + "/VersionInfo.txt";
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    zoltest::dialogs().SetNextText(saved);
    zol::ReplacedSeam opener(about::urlOpenerSeam, [](const QUrl&) { return true; });
    about.cmdVersionCopy_Click();
    const QString text = QString::fromUtf8(zoltest::readFile(saved));
    EXPECT_EQ(text, about.VersionInfoText() + "\r\n");
    // Two: once from the package line and once from the patch-history line.
    EXPECT_EQ(text.count(name), 2);
}

TEST(AboutSupport, AFullDiskLeavesBothOldFilesWholeAndSaysWhy)
{
    DevLib::gDiagLevel = 0;
    frmAbout& about = zol::Forms::Get<frmAbout>();
    const QString file = zoltest::writeFile(zoltest::makeDir("video") + "/verinfo.zcap", "old support file\r\n");
    const QString saved = zoltest::writeFile(zoltest::tempRoot() + "/VersionInfo.txt", "old version text\r\n");
    QList<QUrl> opened;
    zol::ReplacedSeam opener(about::urlOpenerSeam, [&](const QUrl& u) {
        opened << u;
        return true;
    });
    zoltest::dialogs().SetNextAnswer(zol::vbYes);
    zoltest::dialogs().SetNextText(saved);
    {
        // Caps the size of files written in this scope at 64 bytes. Both texts are longer, so both
        // writes fail with the file-too-large error, and the cap ends with the scope.
        zoltest::FileSizeLimit limit(64);  // both texts are longer
        ASSERT_TRUE(limit.ok());
        about.SaveUserInfoToFile(file);
        about.cmdVersionCopy_Click();
    }
    // Both old contents survive whole, so neither failed write cut an existing file short.
    EXPECT_EQ(zoltest::readFile(file), "old support file\r\n");
    EXPECT_EQ(zoltest::readFile(saved), "old version text\r\n");
    const QString why = qt_error_string(EFBIG);
    // Status lines reach the window through the event loop, so the pending ones are delivered
    // before the window is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(zol::Forms::Get<frmStatus>().txtStatus->toPlainText().contains("Support information not written to " +
                                                                               file + ": " + why));
    ASSERT_EQ(zoltest::dialogs().shown.size(), 3);  // the question, the dialog, the report
    EXPECT_EQ(zoltest::dialogs().shown[2].prompt,
              "The version information could not be saved to the file: " + saved + " (" + why + ")");
    // A failed save opens no folder.
    EXPECT_TRUE(opened.isEmpty());
}

// ---- Screen tools ------------------------------------------------------------------------

TEST(AboutScreen, GridOutputTakesTheGridByTheTabOnTop)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    // Of the five tabs checked, only index 1 gives the file-information grid; every other tab
    // gives the usersec grid.
    for (int tab = 0; tab < 5; ++tab) {
        about.SSTab1->setCurrentIndex(tab);
        EXPECT_EQ(about.GridForOutput(), tab == 1 ? about.zdgFileInfo : about.zdgUsersec) << tab;
    }
}

TEST(AboutScreen, SaveScreenWritesAJpegAndTellsTheTruth)
{
    frmAbout& about = zol::Forms::Get<frmAbout>();
    about.cmdSave_Click();
    const QString file = frmAbout::ScreenFile();
    EXPECT_EQ(file, qEnvironmentVariable("APPDATA") + "/zol/temp/tempscreen.jpg");
    const QByteArray written = zoltest::readFile(file);
    // FF D8 FF are the first bytes of a JPEG file.
    EXPECT_TRUE(written.startsWith("\xFF\xD8\xFF"));  // a JPEG
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    // The message is compared word for word, so its wording is fixed as it stands.
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt, "The screen has been save to the file: " + file);
    EXPECT_EQ(zoltest::dialogs().shown[0].title, "Save screen as picture");

    // A temp that is a file: no folder, no picture, and the message says so.
    QDir(qEnvironmentVariable("APPDATA") + "/zol/temp").removeRecursively();
    // A file standing where the temp folder should be keeps the folder from being made, so no
    // picture is written and the second message reports the failure with the file's path.
    zoltest::writeFile(qEnvironmentVariable("APPDATA") + "/zol/temp", "not a folder");
    about.cmdSave_Click();
    ASSERT_EQ(zoltest::dialogs().shown.size(), 2);
    EXPECT_TRUE(zoltest::dialogs().shown[1].prompt.startsWith("The screen could not be saved to the file: " + file));
}

TEST(AboutSysInfo, TheProgramIsFoundThroughEitherValueAndStartedWithoutAShell)
{
    // The launcher records starts instead of running anything; the seam owns it, so the raw
    // pointer stays valid while the replacement is alive.
    auto* launcher = new zol::RecordingLauncher;
    zol::ReplacedSeam installed(zol::launcherSeam, std::unique_ptr<zol::Launcher>(launcher));
    const QString folder = zoltest::makeDir("msinfo");
    // Both candidate programs exist, so each case below succeeds or fails only through the
    // registry values.
    zoltest::writeFile(folder + "/sysinfo", "#!/bin/sh\n");
    zoltest::writeFile(folder + "/MSINFO32.EXE", "x");
    frmAbout& about = zol::Forms::Get<frmAbout>();

    // With both values set, the PATH value under the MSINFO key wins and is started as it stands,
    // with no arguments; the location value points nowhere and goes unused.
    writeRegistry(("[SOFTWARE/Microsoft/Shared Tools/MSINFO]\nPATH=\"" + folder + "/sysinfo\"\n"
                   "[SOFTWARE/Microsoft/Shared Tools Location]\nMSINFO=\"/nowhere\"\n")
                      .toUtf8());
    about.StartSysInfo();
    ASSERT_EQ(launcher->started.size(), 1);
    EXPECT_EQ(launcher->started[0].program, folder + "/sysinfo");
    EXPECT_TRUE(launcher->started[0].arguments.isEmpty());

    // With only the location value, the program is that folder plus "/MSINFO32.EXE", which exists,
    // so it starts and no dialog is shown.
    writeRegistry(("[SOFTWARE/Microsoft/Shared Tools Location]\nMSINFO=\"" + folder + "\"\n").toUtf8());
    about.StartSysInfo();
    ASSERT_EQ(launcher->started.size(), 2);
    EXPECT_EQ(launcher->started[1].program, folder + "/MSINFO32.EXE");
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());

    // Each case must show the one unavailable message: a PATH to a missing program even when the
    // location would work, an empty PATH, a location without the program, and no registry text at
    // all.
    const char* unavailable[] = {
        "[SOFTWARE/Microsoft/Shared Tools/MSINFO]\nPATH=\"/no/such/program\"\n"  // the second is not tried
        "[SOFTWARE/Microsoft/Shared Tools Location]\nMSINFO=\"@\"\n",
        "[SOFTWARE/Microsoft/Shared Tools/MSINFO]\nPATH=\"\"\n",
        "[SOFTWARE/Microsoft/Shared Tools Location]\nMSINFO=\"/nowhere\"\n",
        "",
    };
    for (const char* ini : unavailable) {
        // "@" marks the folder in the case text and is replaced before the text is written.
        writeRegistry(QByteArray(ini).replace("@", folder.toUtf8()));
        zoltest::dialogs().shown.clear();
        about.StartSysInfo();
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1) << ini;
        EXPECT_EQ(zoltest::dialogs().shown[0].prompt, "System Information Is Unavailable At This Time");
    }
    // Still two starts: none of the unavailable cases launched anything.
    EXPECT_EQ(launcher->started.size(), 2);
}

TEST(AboutSysInfo, TheKeyReaderByTypeAndLength)
{
    qputenv("ZOL_TEST_EXPAND", "/opt/zol");
    // One variable with a value and one set but empty, for the two expand cases.
    qputenv("ZOL_TEST_EMPTY", "");
    writeRegistry("[SOFTWARE/Test]\n"
                  "t1023=\"" + QByteArray(1023, 'a') + "\"\n"
                  "t1024=\"" + QByteArray(1024, 'b') + "\"\n"
                  "expanded=expand:\"%ZOL_TEST_EXPAND%/bin\"\n"
                  "emptied=expand:\"%ZOL_TEST_EMPTY%\"\n"
                  "number=dword:0000001e\n"
                  "bytes=hex:01,02\n"
                  "multi=hex(7):61,00,00\n");
    // At most 1023 characters are read whole, while 1024 fails and empties the output. Expand
    // values have variables replaced, except an empty one, whose text stays as written. A dword
    // comes back in decimal (hex 1e is 30). Binary and multi-string values succeed but leave the
    // output as passed. A missing value fails and empties it.
    struct Case {
        const char* value;
        bool ok;
        QString text;
    } cases[] = {
        {"t1023", true, QString(1023, 'a')},
        {"t1024", false, ""},
        {"expanded", true, "/opt/zol/bin"},
        {"emptied", true, "%ZOL_TEST_EMPTY%"},
        {"number", true, "30"},
        {"bytes", true, "as passed"},
        {"multi", true, "as passed"},
        {"missing", false, ""},
    };
    for (const Case& c : cases) {
        QString value = "as passed";
        EXPECT_EQ(frmAbout::GetKeyValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", c.value, value), c.ok)
            << c.value;
        EXPECT_EQ(value, c.text) << c.value;
    }
    // A missing key fails and empties the output as well.
    QString value = "as passed";
    EXPECT_FALSE(frmAbout::GetKeyValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\None", "t1023", value));
    EXPECT_EQ(value, "");
    // With ZOL_ROOT unset the same lookup that worked above fails.
    qunsetenv("ZOL_ROOT");
    value = "as passed";
    EXPECT_FALSE(frmAbout::GetKeyValue(frmAbout::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "t1023", value));
}
