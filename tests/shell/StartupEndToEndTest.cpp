// The real program started by the real zolhub, as the launcher starts it:
// registration, the settings answer, the console shown, and the ways out
// (the launcher's CLOSEDOWN, the user closing the console window) with the
// console's settings kept by zolhub across a restart, and the signals that
// end it as the task manager did.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QSet>
#include <csignal>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

#include "protocol/HubProtocol.h"
#include "support/HubProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "support/X11Display.h"

using zoltest::Hub;

namespace {

const QString kProgram = QStringLiteral(ZOL_BINARY_DIR "/src/ZOLServerTest");
const QString kConsoleTitle = QStringLiteral("ZOL Server Test");
constexpr int kStartLimitMs = zoltest::kHangLimitMs;
constexpr int kEndLimitMs = zoltest::kHangLimitMs;

// A session server of the test's own, where the console looks for one.
bool listenAsSessionServer(QLocalServer& server)
{
    const QString folder = zoltest::makeDir(QStringLiteral("hub"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const bool listening = server.listen(zoltest::hubSocketPath());
    EXPECT_TRUE(listening) << server.errorString().toStdString();
    return listening;
}

class StartupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both levels at 9, and ZOLLOG writes them to the status log.
        zoltest::writeFile(logFolder() + QStringLiteral("LOGGINGON.txt"), "on");
    }

    static QString logFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/"); }

    // Starts zolhub, which starts the program with its session id.
    std::unique_ptr<Hub> launch(const QString& platform = {}, const QString& display = {})
    {
        auto hub = std::make_unique<Hub>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!platform.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        hub->proc.setProcessEnvironment(env);
        EXPECT_TRUE(hub->start(QStringLiteral("launch"),
                               {QStringLiteral("--program"), kProgram, QStringLiteral("--"), QStringLiteral("ZOLLOG=Y")}))
            << hub->allOutput().toStdString();
        return hub;
    }

    // The console window is loaded once the alive check has handed its
    // handle to the session server.
    static bool consoleLoaded(Hub& hub)
    {
        return zoltest::waitUntil(
            [&] {
                for (const QByteArray& line : hub.journalLines())
                    if (line.contains(R"("kind":"let")") && line.contains(R"("member":"lnghWndfrmMain")"))
                        return true;
                return false;
            },
            kStartLimitMs);
    }

    // Start-up is over, and with it the splash whose close would end the
    // program at once: the alive check that handed over the console's handle
    // ran inside the console's last start-up step, and it has ticked once
    // more since.
    static bool startupOver(Hub& hub)
    {
        return zoltest::waitUntil(
            [&] {
                bool handedOver = false;
                for (const QByteArray& line : hub.journalLines()) {
                    if (!line.contains(R"("member":"lnghWndfrmMain")"))
                        continue;
                    if (line.contains(R"("kind":"let")"))
                        handedOver = true;
                    else if (handedOver && line.contains(R"("kind":"get")"))
                        return true;
                }
                return false;
            },
            kStartLimitMs);
    }

    // The status lines of every run so far.
    static QString statusLogs()
    {
        QString all;
        for (const QString& name : QDir(logFolder()).entryList({QStringLiteral("ZOLServerTest_*.log")}, QDir::Files, QDir::Name))
            all += QString::fromUtf8(zoltest::readFile(logFolder() + name));
        return all;
    }

    // zolhub ends with its program and passes on the program's exit code.
    static bool ended(Hub& hub, int* exitCode)
    {
        if (!hub.proc.waitForFinished(kEndLimitMs))
            return false;
        *exitCode = hub.proc.exitCode();
        return hub.proc.exitStatus() == QProcess::NormalExit;
    }

    static QByteArray settingsStore()
    {
        return zoltest::readFile(qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/zolhub/settings.json"));
    }

    // The real console on the X server, as the launcher starts it, with its
    // session server at the test's socket.
    static void startConsole(QProcess& console, const zoltest::X11Display& x)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("ZOLHUB_SOCKET"), zoltest::hubSocketPath());
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::MergedChannels);
        zoltest::dieWithTest(console);
        console.start(kProgram, {QStringLiteral("SID=DEMO0001SESSION0000000000000000001")});
    }
};

}  // namespace

TEST_F(StartupEndToEndTest, TheProgramRegistersGetsItsSettingsShowsTheConsoleAndEndsOnTheLaunchersCloseDown)
{
    auto hub = launch();
    ASSERT_TRUE(zoltest::waitUntil(
        [] { return statusLogs().contains(QStringLiteral("Receive DoneGettingSettings - Last one - count:")); },
        kStartLimitMs))
        << hub->allOutput().toStdString();
    EXPECT_TRUE(consoleLoaded(*hub)) << hub->allOutput().toStdString();
    const QByteArray journal = zoltest::readFile(hub->journal);
    EXPECT_TRUE(journal.contains(R"("member":"SetNormalProgramInstanceID")"));
    EXPECT_TRUE(journal.contains(R"("member":"GetRequestedSettings")"));

    QString output;
    EXPECT_EQ(zoltest::zolhub({QStringLiteral("send"), QStringLiteral("--wait-ms"), QStringLiteral("5000"),
                               QStringLiteral("CLOSEDOWN")},
                              &output),
              0)
        << output.toStdString();
    int code = -1;
    ASSERT_TRUE(ended(*hub, &code)) << hub->allOutput().toStdString();
    EXPECT_EQ(code, 0);
    // Closing down from the launcher stores nothing.
    EXPECT_FALSE(zoltest::readFile(hub->journal).contains(R"("member":"UpdateSettings")"));
}

TEST_F(StartupEndToEndTest, ClosingTheConsoleAsAUserDoesStoresItsSettingsWhichComeBackAfterARestartOfZolhub)
{
    zoltest::X11Display x;
    if (!x.start())
        GTEST_SKIP() << "no X server (Xvfb) to close a window on";

    auto hub = launch(QStringLiteral("xcb"), x.display());
    ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(kConsoleTitle); }, kStartLimitMs))
        << hub->allOutput().toStdString();
    ASSERT_TRUE(x.requestClose(kConsoleTitle));
    int code = -1;
    ASSERT_TRUE(ended(*hub, &code)) << hub->allOutput().toStdString();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(zoltest::readFile(hub->journal).contains(R"("member":"UpdateSettings")"));
    EXPECT_TRUE(settingsStore().contains("CONNECTTWICE"));
    // The first answer had nothing stored: one empty entry.
    EXPECT_TRUE(statusLogs().contains(QStringLiteral("Last one - count:1<")));
    hub.reset();

    // A new zolhub reads its store; the next start's answer carries the
    // console's three entries.
    auto again = launch();
    ASSERT_TRUE(consoleLoaded(*again)) << again->allOutput().toStdString();
    // The status line is written on its own time, not before the console's
    // handle reaches the session server.
    EXPECT_TRUE(zoltest::waitUntil([] { return statusLogs().contains(QStringLiteral("Last one - count:3<")); },
                                   kStartLimitMs))
        << statusLogs().toStdString();
    EXPECT_EQ(zoltest::zolhub({QStringLiteral("send"), QStringLiteral("--wait-ms"), QStringLiteral("5000"),
                               QStringLiteral("CLOSEDOWN")}),
              0);
    ASSERT_TRUE(ended(*again, &code));
    EXPECT_EQ(code, 0);
}

// A session server's reason for refusing the link is its own text, which the
// box shows as written: a reason in markup neither draws a heading taller
// than the screen nor pushes the box's OK button off it.
TEST_F(StartupEndToEndTest, ARefusalReasonInMarkupIsShownAsTextInABoxThatFitsTheScreen)
{
    const QSize screen(1280, 1024);
    zoltest::X11Display x;
    if (!x.start(screen))
        GTEST_SKIP() << "no X server (Xvfb) to show the box on";

    // A session server that refuses every link, in markup.
    const QString reason =
        QStringLiteral(R"(<h1 style="font-size:200px">BIG</h1><table height=3000><tr><td>tall</td></tr></table>)");
    QLocalServer refusing;
    ASSERT_TRUE(listenAsSessionServer(refusing));
    QObject::connect(&refusing, &QLocalServer::newConnection, &refusing, [&] {
        while (QLocalSocket* link = refusing.nextPendingConnection()) {
            link->write(zol::hub::EncodeFrame(QJsonObject{{QStringLiteral("refused"), reason}}));
            link->disconnectFromServer();
        }
    });

    QProcess console;
    startConsole(console, x);

    const QString title = QStringLiteral("Error - ZOL Hub refused the link");
    ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(title); }, kStartLimitMs))
        << console.readAll().toStdString();
    const auto box = x.placement(title);
    ASSERT_TRUE(box.has_value());
    // An ordinary box: a few lines of text and its button, whole on the
    // screen.
    EXPECT_LT(box->inner.height(), screen.height() / 3) << box->inner.height();
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(box->frame))
        << box->frame.x() << "," << box->frame.y() << " " << box->frame.width() << "x" << box->frame.height();

    // Its OK button takes the answer, and the program ends as it does
    // without a session.
    ASSERT_TRUE(x.pressKey(title, 0xff0d));
    ASSERT_TRUE(console.waitForFinished(kEndLimitMs)) << console.readAll().toStdString();
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 1);
}

// A session server that admits the console and then fails every other
// call of its start. The error dialog says the error is logged, and the
// session server's failing alive check closes the program down meanwhile:
// after Continue the log is there (or a box said why not), and the start
// ends with a code that a launcher reads as a failure.
TEST_F(StartupEndToEndTest, AStartThatTheSessionServerFailsLogsWhatItReportedAndEndsWithAFailureCode)
{
    zoltest::X11Display x;
    if (!x.start())
        GTEST_SKIP() << "no X server (Xvfb) to answer the error dialog on";

    // Levels and logging as a user starts it: no marker file, no log folder.
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    QLocalServer failing;
    ASSERT_TRUE(listenAsSessionServer(failing));
    QElapsedTimer sinceProbe;
    QObject::connect(&failing, &QLocalServer::newConnection, &failing, [&] {
        while (QLocalSocket* link = failing.nextPendingConnection()) {
            auto reader = std::make_shared<zol::hub::FrameReader>();
            QObject::connect(link, &QLocalSocket::readyRead, link, [link, reader, &sinceProbe] {
                for (const QJsonObject& call : reader->feed(link->readAll())) {
                    const QString member = call.value(QStringLiteral("member")).toString();
                    if (member == QLatin1String("lngHUBInstanceID") && !sinceProbe.isValid())
                        sinceProbe.start();
                    QJsonObject reply{{QStringLiteral("reply"), call.value(QStringLiteral("call"))}};
                    if (member == QLatin1String("SetNormalProgramInstanceID"))
                        reply.insert(QStringLiteral("value"), true);
                    else if (member != QLatin1String("lngProcessID"))
                        reply.insert(QStringLiteral("error"),
                                     QJsonObject{{QStringLiteral("number"), 5},
                                                 {QStringLiteral("description"), QStringLiteral("plain error text")}});
                    link->write(zol::hub::EncodeFrame(reply));
                }
            });
        }
    });

    QProcess console;
    startConsole(console, x);
    const QString dialog = QStringLiteral("Program Error Intercepted");
    const QString notLogged = QStringLiteral("Error log not written");
    int reports = 0;
    bool toldNotLogged = false;
    // Every report is answered with Continue, and a box that says a log was
    // not written with OK, until the program has ended. The first answer
    // waits until the alive check has failed and its close-down waits for
    // the dialog: it has all the time the user would take.
    constexpr qint64 kCloseDownWaitingMs = 2000;
    ASSERT_TRUE(zoltest::waitUntil(
        [&] {
            if (console.state() == QProcess::NotRunning)
                return true;
            const bool closeDownWaits = sinceProbe.isValid() && sinceProbe.elapsed() > kCloseDownWaitingMs;
            if (closeDownWaits && x.windowShown(dialog) && x.pressKey(dialog, 'c', 8 /* Alt */)) {
                ++reports;
                zoltest::waitUntil([&] { return !x.windowShown(dialog); }, 5000);
            }
            if (x.windowShown(notLogged) && x.pressKey(notLogged, 0xff0d)) {
                toldNotLogged = true;
                zoltest::waitUntil([&] { return !x.windowShown(notLogged); }, 5000);
            }
            return false;
        },
        2 * kEndLimitMs))
        << console.readAll().toStdString();
    EXPECT_GE(reports, 1);
    const QStringList logs = QDir(logFolder()).entryList({QStringLiteral("guiV2err*")}, QDir::Files);
    EXPECT_TRUE(!logs.isEmpty() || toldNotLogged) << "no error log and no box saying why";
    for (const QString& name : logs)
        EXPECT_TRUE(zoltest::readFile(logFolder() + name).contains("plain error text")) << name.toStdString();
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(console.exitCode(), 0);
}

namespace {

// What a relay between the console and the real zolhub does with a call
// of one member of the start, instead of passing it on.
enum class Answer { Error, Never };

// The real zolhub behind a relay of the test's own: every call passes
// through but those of the members named, which get an error (number 5,
// "plain error text") or no answer at all.
class Relay {
public:
    explicit Relay(QMap<QString, Answer> members) : m_members(std::move(members)) {}

    bool start()
    {
        const QString realSocket = zoltest::makeDir(QStringLiteral("realhub")) + QStringLiteral("/hub.sock");
        ::chmod(QFile::encodeName(QFileInfo(realSocket).path()).constData(), 0700);
        QProcessEnvironment hubEnv = QProcessEnvironment::systemEnvironment();
        hubEnv.insert(QStringLiteral("ZOLHUB_SOCKET"), realSocket);
        m_hub.proc.setProcessEnvironment(hubEnv);
        if (!m_hub.start()) {
            ADD_FAILURE() << m_hub.allOutput().toStdString();
            return false;
        }
        if (!listenAsSessionServer(m_server))
            return false;
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this, realSocket] {
            while (QLocalSocket* console = m_server.nextPendingConnection())
                relay(console, realSocket);
        });
        return true;
    }

    // The console has made a call of that member.
    bool called(const QString& member) const { return m_called.contains(member); }

private:
    void relay(QLocalSocket* console, const QString& realSocket)
    {
        auto* upstream = new QLocalSocket(console);
        auto fromConsole = std::make_shared<zol::hub::FrameReader>();
        auto fromHub = std::make_shared<zol::hub::FrameReader>();
        QObject::connect(console, &QLocalSocket::readyRead, console, [=, this] {
            for (const QJsonObject& frame : fromConsole->feed(console->readAll())) {
                const QString member = frame.value(QStringLiteral("member")).toString();
                m_called.insert(member);
                const auto answer = m_members.constFind(member);
                if (answer == m_members.cend()) {
                    upstream->write(zol::hub::EncodeFrame(frame));
                } else if (*answer == Answer::Error) {
                    const QJsonObject error{{QStringLiteral("number"), 5},
                                            {QStringLiteral("description"), QStringLiteral("plain error text")}};
                    console->write(zol::hub::EncodeFrame(
                        QJsonObject{{QStringLiteral("reply"), frame.value(QStringLiteral("call"))},
                                    {QStringLiteral("error"), error}}));
                }
            }
        });
        QObject::connect(upstream, &QLocalSocket::readyRead, console, [=] {
            for (const QJsonObject& frame : fromHub->feed(upstream->readAll()))
                console->write(zol::hub::EncodeFrame(frame));
        });
        QObject::connect(upstream, &QLocalSocket::disconnected, console, &QLocalSocket::disconnectFromServer);
        QObject::connect(console, &QLocalSocket::disconnected, upstream, &QLocalSocket::disconnectFromServer);
        upstream->connectToServer(realSocket);
        EXPECT_TRUE(upstream->waitForConnected(5000)) << upstream->errorString().toStdString();
    }

    QMap<QString, Answer> m_members;
    QSet<QString> m_called;
    Hub m_hub;
    QLocalServer m_server;
};

const QString kReport = QStringLiteral("Program Error Intercepted");
const QString kNotLogged = QStringLiteral("Error log not written");

// A termination signal that comes during the start. A report of the start
// that is open when it comes cannot be closed by it, and neither can any
// box or report the start opens after it: each waits for the user, and the
// program closes down in order once the start is over. A session server
// lost before the start was over ends it with exit code 1, signal or not.
struct TerminationInTheStart {
    const char* name;
    int signal;
    QMap<QString, Answer> members;
    // The log folder is a file: no report's log can be written.
    bool logFolderAFile;
    // What the start opens after the report that was open when the signal
    // came, in order; each must wait for its answer.
    QStringList later;
    int exitCode;
    // The error logs written (-1: not counted).
    int logs;
};

void PrintTo(const TerminationInTheStart& row, std::ostream* os)
{
    *os << row.name;
}

class TerminationInTheStartTest : public StartupEndToEndTest,
                                  public ::testing::WithParamInterface<TerminationInTheStart> {
protected:
    // The window shows, and is still there a while later: it waits for the
    // user, who answers it then.
    static void waitsAndIsAnswered(const zoltest::X11Display& x, QProcess& console, const QString& title)
    {
        ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(title); }, kStartLimitMs))
            << title.toStdString() << " not shown\n"
            << console.readAll().toStdString();
        // The user reads it for a while.
        zoltest::settle(2000);
        ASSERT_TRUE(x.windowShown(title)) << title.toStdString() << " did not wait for its answer\n"
                                          << console.readAll().toStdString();
        if (title == kReport)
            ASSERT_TRUE(x.pressKey(title, 'c', 8 /* Alt: Continue */));
        else
            ASSERT_TRUE(x.pressKey(title, 0xff0d));
        ASSERT_TRUE(zoltest::waitUntil([&] { return !x.windowShown(title); }, kEndLimitMs)) << title.toStdString();
    }
};

}  // namespace

TEST_P(TerminationInTheStartTest, TheStartsWindowsWaitForTheirAnswerAndTheProgramThenClosesDown)
{
    const TerminationInTheStart& row = GetParam();
    zoltest::X11Display x;
    if (!x.start())
        GTEST_SKIP() << "no X server (Xvfb) to answer the error dialog on";
    if (row.logFolderAFile) {
        ASSERT_TRUE(QDir(logFolder()).removeRecursively());
        zoltest::writeFile(logFolder().chopped(1), "not a folder");
    }
    Relay relay(row.members);
    ASSERT_TRUE(relay.start());

    QProcess console;
    startConsole(console, x);
    if (row.members.values().contains(Answer::Error)) {
        ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(kReport); }, kStartLimitMs))
            << console.readAll().toStdString();
        ASSERT_EQ(::kill(pid_t(console.processId()), row.signal), 0);
        // A window that failed to show or to wait is not waited for again.
        for (const QString& title : QStringList{kReport} + row.later) {
            waitsAndIsAnswered(x, console, title);
            if (HasFatalFailure())
                return;
        }
    } else {
        // The signal comes while the call waits for its answer.
        const QString silent = row.members.key(Answer::Never);
        ASSERT_TRUE(zoltest::waitUntil([&] { return relay.called(silent); }, kStartLimitMs))
            << console.readAll().toStdString();
        zoltest::settle(1000);
        ASSERT_EQ(::kill(pid_t(console.processId()), row.signal), 0);
    }

    // Closing down takes a moment (or the call's time limit), not a second
    // signal.
    const bool ended = zoltest::waitUntil([&] { return console.state() == QProcess::NotRunning; }, kEndLimitMs);
    const bool consoleShown = x.windowShown(kConsoleTitle);
    if (!ended) {
        console.kill();
        console.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running " << kEndLimitMs << " ms after the last answer"
                       << (consoleShown ? " (its console window shown)" : "") << "\n"
                       << console.readAll().toStdString();
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), row.exitCode) << console.readAll().toStdString();
    if (row.logs < 0)
        return;
    const QStringList logs = QDir(logFolder()).entryList({QStringLiteral("guiV2err*")}, QDir::Files);
    ASSERT_EQ(logs.size(), row.logs) << logs.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : logs)
        EXPECT_TRUE(zoltest::readFile(logFolder() + name).contains("plain error text")) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TerminationInTheStartTest,
    ::testing::Values(
        TerminationInTheStart{"AReport", SIGTERM, {{QStringLiteral("strCID"), Answer::Error}}, false, {}, 0, 1},
        TerminationInTheStart{
            "ItsLogNotWritten", SIGTERM, {{QStringLiteral("strCID"), Answer::Error}}, true, {kNotLogged}, 0, 0},
        TerminationInTheStart{
            "ItsLogNotWrittenOnCtrlC", SIGINT, {{QStringLiteral("strCID"), Answer::Error}}, true, {kNotLogged}, 0, 0},
        TerminationInTheStart{
            "ASecondReport",
            SIGTERM,
            {{QStringLiteral("strCID"), Answer::Error}, {QStringLiteral("colModuleSecForYear"), Answer::Error}},
            false,
            {kReport},
            0,
            2},
        TerminationInTheStart{
            "ACallNeverAnswered", SIGTERM, {{QStringLiteral("strCID"), Answer::Never}}, false, {}, 1, -1},
        // The close-down that follows the start then knows that the
        // session server was lost.
        TerminationInTheStart{
            "ALaterCallNeverAnswered",
            SIGTERM,
            {{QStringLiteral("strCID"), Answer::Error}, {QStringLiteral("GetRequestedSettings"), Answer::Never}},
            false,
            {},
            1,
            1}),
    [](const ::testing::TestParamInfo<TerminationInTheStart>& info) { return std::string(info.param.name); });

// A hang-up (the terminal closed, the desktop session ending) and Ctrl+C end
// the console as SIGTERM does: every window unloaded, the console's settings
// stored, and the exit code of an orderly end. From a terminal the signal
// reaches the launcher too, which serves on while the console closes down.
class SignalEndToEndTest : public StartupEndToEndTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(SignalEndToEndTest, TheSignalEndsTheConsoleThroughTheOrderlyCloseDown)
{
    const auto [signal, launcherToo] = GetParam();
    auto hub = launch();
    // (A signal during start-up ends the program at once, as a close of the
    // splash does: nothing has been changed yet that could be saved.)
    ASSERT_TRUE(startupOver(*hub)) << hub->allOutput().toStdString();
    // zolhub names the program it started.
    const qint64 pid = hub->launchedPid(kProgram, kStartLimitMs);
    ASSERT_GT(pid, 0) << hub->allOutput().toStdString();
    if (launcherToo) {
        ASSERT_EQ(::kill(pid_t(hub->proc.processId()), signal), 0);
    }
    ASSERT_EQ(::kill(pid_t(pid), signal), 0);

    int code = -1;
    ASSERT_TRUE(ended(*hub, &code)) << hub->allOutput().toStdString();
    EXPECT_EQ(code, 0) << hub->allOutput().toStdString();
    EXPECT_TRUE(zoltest::readFile(hub->journal).contains(R"("member":"UpdateSettings")"))
        << hub->allOutput().toStdString() << zoltest::readFile(hub->journal).toStdString();
    EXPECT_TRUE(settingsStore().contains("CONNECTTWICE"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndToEndTest,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP, SIGINT), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             const int signal = std::get<0>(info.param);
                             return std::string(signal == SIGTERM  ? "SIGTERM"
                                                : signal == SIGHUP ? "SIGHUP"
                                                                   : "SIGINT") +
                                    (std::get<1>(info.param) ? "ToConsoleAndLauncher" : "ToConsole");
                         });
