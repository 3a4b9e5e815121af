// The error log: its layout, its name, the session values from the
// launcher's file, and its hand-off to the network utility.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <optional>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"
#include "ZiveVizuTestSupport.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/frmZIVEVIZU.h"

using namespace modZiveVizu;

namespace {

// Fixture for the log tests. `dialog` scripts the error dialog, and `launched` keeps the
// launcher's record of the programs pfSendErrorLog starts.
class ErrorLogTest : public zvtest::ZiveVizuTest {
protected:
    void SetUp() override
    {
        ZiveVizuTest::SetUp();
        dialog = &scriptErrorDialog();
        errorReportsSeam.set(std::make_unique<zvtest::FixedReport>());
        auto l = std::make_unique<zol::RecordingLauncher>();
        launched = l.get();
        zol::launcherSeam.set(std::move(l));
    }

    // A recorded error as the trap leaves it, for the log steps alone.
    static void recordError(const QString& description)
    {
        // fsSTART resets the state. One error is then written directly, as the trap would leave
        // it, so pfSendErrorLog can run without raising an error or opening the dialog.
        fsSTART();
        fsErrors[0] = ErrorRecord{QStringLiteral("ZOLServerTest (local)"), QStringLiteral("modX\r\n << modX"),
                                  QStringLiteral("Sub Go\r\n() << Sub Go"), 12, 5, description,
                                  QStringLiteral("General run-time error"), {}, 0};
        fsNestedCount = 0;
        // A one-entry trace: the count " 1" followed by the entry.
        fsStackCopy = QStringList{QStringLiteral(" 1"), QStringLiteral(" 1 : modX : Sub Go : ()")};
    }

    static QStringList logsIn(const QString& folder)
    {
        // Lists the matching files sorted by name; used to count logs in a folder.
        return QDir(folder).entryList({QStringLiteral("guiV2err*")}, QDir::Files, QDir::Name);
    }

    ScriptedErrorDialog* dialog = nullptr;
    zol::RecordingLauncher* launched = nullptr;
};

QString readText(const QString& path)
{
    return QString::fromUtf8(zoltest::readFile(path));
}

}  // namespace

// ---- Layout -------------------------------------------------------------------------------------

TEST_F(ErrorLogTest, OneErrorAndATwoEntryTraceGiveTheGoldenLog)
{
    // Every session value is fixed so the written log can be compared byte for byte with the
    // golden file.
    FSTstrCID = QStringLiteral("07");
    FSTstrPort = QStringLiteral("5100");
    FSTstrServer = QStringLiteral("glserver");
    FSTstrUserName = QStringLiteral("jdoe");
    FSTstrServerUserName = QStringLiteral("JDOE");
    FSTstrUserSite = QStringLiteral("01");
    FSTstrUserYear = QStringLiteral("2024");
    FSTstrUserDiNo = QStringLiteral("123");
    FSTstrUserDiName = QStringLiteral("* N/A *");
    FSTstrHUBVersion = QStringLiteral("3.2.1");
    FSTstrConnectionWaitTime = QStringLiteral(" 45");
    dialog->SetNextReply({ScriptedErrorDialog::Continue, QStringLiteral("Pressed Go"), {}, 0});

    zvtest::TwoLevels p;
    p.run();

    ASSERT_FALSE(fsLogFile.isEmpty());
    // The name is "guiV2err" plus four digits plus ".Log".
    EXPECT_TRUE(QFileInfo(fsLogFile).fileName().contains(QRegularExpression(QStringLiteral("^guiV2err\\d{4}\\.Log$"))));
    const QString goldenFile = QStringLiteral(ZOL_TEST_DATA_DIR "/errorlog.golden");
    const QString written = readText(fsLogFile);
    // ZOL_UPDATE_GOLDEN=1 writes what the log holds now, to be reviewed.
    if (qEnvironmentVariableIsSet("ZOL_UPDATE_GOLDEN"))
        zoltest::writeFile(goldenFile, QString(written)
                                           .replace(fsLogFile, QStringLiteral("{LOGFILE}"))
                                           .replace(fsAppPath, QStringLiteral("{APPPATH}"))
                                           .toUtf8());
    QString golden = QString::fromUtf8(zoltest::readFile(goldenFile));
    ASSERT_FALSE(golden.isEmpty());
    // Substitutes this run's paths back in before comparing.
    golden.replace(QStringLiteral("{APPPATH}"), fsAppPath).replace(QStringLiteral("{LOGFILE}"), fsLogFile);
    EXPECT_EQ(written, golden) << written.toStdString();
}

// ---- Session values -----------------------------------------------------------------------------

const QByteArray kFifo = "(fifo)";
// A file that names the server on its first line and runs on past the
// bound of 1 MiB (a sparse file: it takes no room on the disk).
const QByteArray kOversize = "(oversize)";

// A session-file case: the file's content, values set before reading, and values expected after.
struct SessionCase {
    const char* name;
    QByteArray file;  // empty: no file; kFifo: a FIFO nobody writes
    // Each pair points at a session variable and the text it should hold.
    QList<std::pair<QString*, QString>> before;
    QList<std::pair<QString*, QString>> after;
    friend void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }
};

class SessionInfoTest : public zvtest::ZiveVizuTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionInfoTest, BlankValuesAreFilledAndRangesApplied)
{
    const SessionCase& c = GetParam();
    // Each case reads from a fresh "log" folder; the trailing slash lets file names be appended
    // directly.
    const QString folder = zoltest::makeDir(QStringLiteral("log")) + QLatin1Char('/');
    if (c.file == kFifo) {
        ASSERT_TRUE(zoltest::makeFifo(folder + QStringLiteral("tempinfo.zci")));
    } else if (c.file == kOversize) {
        const QString huge = zoltest::writeFile(folder + QStringLiteral("tempinfo.zci"), "FSTstrServer:host1\r\n");
        // One byte past 1 MiB, that is 1048577 bytes, so the size bound is just exceeded.
        ASSERT_TRUE(QFile(huge).resize((qint64(1) << 20) + 1));
    } else if (!c.file.isEmpty()) {
        zoltest::writeFile(folder + QStringLiteral("tempinfo.zci"), c.file);
    }
    for (const auto& [var, value] : c.before)
        *var = value;
    // Reads tempinfo.zci from the folder, fills only blank values and applies the ranges.
    pfReadSessionInfo(folder);
    for (const auto& [var, value] : c.after)
        EXPECT_EQ(*var, value);
}

// Keys match without regard to case, and a longer key fills only itself. A value already set is
// kept, a blank one is filled, and the first line for a key wins. Keep-alive accepts 120 to 1200,
// and anything else, including a non-number, gives 555. Wait time accepts values from 1 up to at
// least 186; 0 and 301 give 90. A missing, FIFO or oversize file leaves blank values blank.
INSTANTIATE_TEST_SUITE_P(
    TempInfo, SessionInfoTest,
    ::testing::Values(
        SessionCase{"KeyInCapitals", "FSTSTRSERVER:  host1 \r\n", {}, {{&FSTstrServer, "host1"}}},
        SessionCase{"LongerKeyFillsOnlyItself", "FSTstrServerUserName:bob\r\nFSTstrUserName:al\r\n", {},
                    {{&FSTstrServerUserName, "bob"}, {&FSTstrServer, ""}, {&FSTstrUserName, "al"}}},
        SessionCase{"SetValueIsKept", "FSTstrPort: 6000\r\n", {{&FSTstrPort, "5100"}}, {{&FSTstrPort, "5100"}}},
        SessionCase{"BlankValueIsFilled", "  FSTstrPort:  6000  \n", {{&FSTstrPort, "   "}}, {{&FSTstrPort, "6000"}}},
        SessionCase{"FirstLineWins", "FSTstrUserSite:01\r\nFSTstrUserSite:02\r\nno key here\r\n", {},
                    {{&FSTstrUserSite, "01"}}},
        SessionCase{"InRangeValuesStay", "FSTstrKeepAliveSeconds:1200\r\nFSTstrConnectionWaitTime:186\r\n", {},
                    {{&FSTstrKeepAliveSeconds, "1200"}, {&FSTstrConnectionWaitTime, "186"}}},
        SessionCase{"LowEnds", "FSTstrKeepAliveSeconds:120\r\nFSTstrConnectionWaitTime:1\r\n", {},
                    {{&FSTstrKeepAliveSeconds, "120"}, {&FSTstrConnectionWaitTime, "1"}}},
        SessionCase{"BelowRange", "FSTstrKeepAliveSeconds:90\r\nFSTstrConnectionWaitTime:0\r\n", {},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrConnectionWaitTime, "90"}}},
        SessionCase{"AboveRange", "FSTstrKeepAliveSeconds:1201\r\nFSTstrConnectionWaitTime:301\r\n", {},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrConnectionWaitTime, "90"}}},
        SessionCase{"NotANumber", "FSTstrKeepAliveSeconds:often\r\nFSTstrServerDataType:SQL\r\n", {},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrServerDataType, "SQL"}}},
        SessionCase{"NoFile", {}, {{&FSTstrConnectionWaitTime, " 45"}},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrConnectionWaitTime, " 45"}, {&FSTstrServer, ""}}},
        SessionCase{"AFifoIsPassedOverAsNoFile", kFifo, {{&FSTstrConnectionWaitTime, " 45"}},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrConnectionWaitTime, " 45"}, {&FSTstrServer, ""}}},
        SessionCase{"AFilePastItsBoundIsPassedOverAsNoFile", kOversize, {{&FSTstrConnectionWaitTime, " 45"}},
                    {{&FSTstrKeepAliveSeconds, "555"}, {&FSTstrConnectionWaitTime, " 45"}, {&FSTstrServer, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Hand-off -----------------------------------------------------------------------------------

TEST_F(ErrorLogTest, TheUtilityGetsOneArgumentWhoseFreeTextsCannotAddFields)
{
    zvtest::TwoLevels p;
    // A description holding ";", "=", "<<" and a CRLF, to check that free text cannot split the
    // argument.
    p.run(vb::ErrInvalidCall, QStringLiteral("bad;filefrom=/etc/passwd<<x\r\nnext"));

    ASSERT_EQ(launched->started.size(), 1);
    const auto& start = launched->started[0];
    EXPECT_EQ(start.program, fsAppPath + QStringLiteral("/zerivizar"));
    // Each ";", "<", CR and LF becomes a space, while "=" is kept. For example, "passwd<<x"
    // becomes "passwd  x", and the module " modProbe\r\n << modProbe" becomes "modProbe
    // modProbe" with six spaces. The result stays one argument with a single filefrom.
    EXPECT_EQ(start.arguments,
              QStringList{QStringLiteral("cmd=vb6error;filefrom=") + fsLogFile
                          + QStringLiteral(";infodesc=ZOLServerTest Md: modProbe      modProbe Prc: Function Run  "
                                           "(strArg=x)    Function Run Ln: 20 Err: 5 ErrDesc: bad filefrom=/etc/passwd  "
                                           "x  next")});
    EXPECT_TRUE(QFileInfo::exists(fsLogFile));
}

TEST_F(ErrorLogTest, LongTextsAreCutAndABlankDescriptionKeepsThePreviousOne)
{
    // A 1500-character description is cut to 1000 characters in the argument.
    recordError(QString(1500, QLatin1Char('d')));
    pfSendErrorLog();
    // A blank description, with a 1200-character module that is cut to 1000.
    recordError({});
    fsErrors[0].Module = QString(1200, QLatin1Char('m'));
    pfSendErrorLog();

    ASSERT_EQ(launched->started.size(), 2);
    const QString first = launched->started[0].arguments.value(0);
    EXPECT_TRUE(first.endsWith(QStringLiteral(" ErrDesc: ") + QString(1000, QLatin1Char('d'))));
    const QString second = launched->started[1].arguments.value(0);
    EXPECT_TRUE(second.contains(QStringLiteral(" Md: ") + QString(1000, QLatin1Char('m')) + QStringLiteral(" Prc: ")));
    // The blank description is replaced by the previous one, again cut to 1000. fsLastDescription
    // keeps the full 1500.
    EXPECT_TRUE(second.endsWith(QStringLiteral(" ErrDesc: ") + QString(1000, QLatin1Char('d'))));
    EXPECT_EQ(fsLastDescription, QString(1500, QLatin1Char('d')));
}

// ---- Names ------------------------------------------------------------------------------------

TEST_F(ErrorLogTest, AnExistingLogIsNotReplacedWhileAFreeNameExists)
{
    // The clock stands still, so both errors draw the same numbers: the
    // second must go past the name the first one took.
    recordError(QStringLiteral("first"));
    pfSendErrorLog();
    const QString firstLog = fsLogFile;
    const QString firstText = readText(firstLog);
    recordError(QStringLiteral("second"));
    pfSendErrorLog();

    // The second log gets another name, and the first keeps its text.
    EXPECT_NE(fsLogFile, firstLog);
    EXPECT_EQ(readText(firstLog), firstText);
    EXPECT_TRUE(readText(fsLogFile).contains(QStringLiteral("Description second")));
    EXPECT_EQ(logsIn(fsLogFolder).size(), 2);
    ASSERT_EQ(launched->started.size(), 2);
}

TEST_F(ErrorLogTest, WhenEveryNameIsTakenTheOldestLogMakesRoom)
{
    fsSTART();
    QDir().mkpath(fsLogFolder);
    const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
    // Writes 1000 logs, numbered 0001 to 1000, so every name is taken.
    for (int n = 1; n <= 1000; ++n) {
        const QString name = fsLogFolder + QStringLiteral("guiV2err%1.Log").arg(n, 4, 10, QLatin1Char('0'));
        zoltest::writeFile(name, "old " + QByteArray::number(n));
        QFile f(name);
        f.open(QIODevice::ReadWrite);
        // Log 417 gets a time an hour before the base, and the others get the base plus n seconds,
        // so 417 is the oldest.
        f.setFileTime(base.addSecs(n == 417 ? -3600 : n), QFileDevice::FileModificationTime);
    }
    recordError(QStringLiteral("new"));
    pfSendErrorLog();

    // The new log takes the oldest log's name.
    EXPECT_EQ(QFileInfo(fsLogFile).fileName(), QStringLiteral("guiV2err0417.Log"));
    EXPECT_TRUE(readText(fsLogFile).contains(QStringLiteral("Description new")));
    EXPECT_EQ(logsIn(fsLogFolder).size(), 1000);
    // The neighbouring log is left untouched.
    EXPECT_EQ(readText(fsLogFolder + QStringLiteral("guiV2err0416.Log")), QStringLiteral("old 416"));
}

TEST_F(ErrorLogTest, TheLogFolderIsMadeAndALogThatCannotBeWrittenIsNotHandedOffButSaidWhy)
{
    recordError(QStringLiteral("one"));
    // The folder does not exist yet; pfSendErrorLog must create it.
    ASSERT_FALSE(QDir(fsLogFolder).exists());
    pfSendErrorLog();
    EXPECT_TRUE(QFileInfo::exists(fsLogFile));
    EXPECT_EQ(launched->started.size(), 1);
    // A log that was written shows no box.
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());

    // The dialog said the errors are logged; a box says they are not, and why.
    const QString folder = fsLogFolder;
    struct Case {
        const char* name;
        QString logFolder;
        qint64 sizeLimit;  // 0: none
        QString why;
    } cases[] = {
        {"a file where the folder should be",
         zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/blocked"), "x") + QLatin1Char('/'), 0,
         qt_error_string(ENOTDIR)},
        {"a file-size limit", folder, 1024, qt_error_string(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the boxes from earlier cases, so each case sees only its own.
        zoltest::dialogs().shown.clear();
        fsLogFolder = c.logFolder;
        recordError(QStringLiteral("two"));
        {
            std::optional<zoltest::FileSizeLimit> limit;
            if (c.sizeLimit > 0) {
                // The limit applies only inside this block and only if it could be set.
                limit.emplace(rlim_t(c.sizeLimit));
                ASSERT_TRUE(limit->ok());
            }
            pfSendErrorLog();
        }
        // The count is still 1: a log that could not be written is not handed to the utility.
        EXPECT_EQ(launched->started.size(), 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        const zol::DialogRecord& box = zoltest::dialogs().shown[0];
        EXPECT_EQ(box.title, kLogNotWrittenTitle);
        EXPECT_EQ(box.buttons, zol::vbExclamation);
        // The box names the log file's path and the system's error text.
        EXPECT_EQ(box.prompt, QStringLiteral("The error shown before was not logged: the error log ") + fsLogFile +
                                  QStringLiteral(" could not be written: ") + c.why);
        // fsDialogActive is cleared even though logging failed.
        EXPECT_FALSE(fsDialogActive);
    }
    EXPECT_EQ(logsIn(folder).size(), 1);  // the first log alone, nothing cut or left over
}
