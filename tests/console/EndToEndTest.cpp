// The console's main job end to end: the window in this process, driven
// through its controls, against real zolhub and zolappserver processes.
// Message boxes are answered through the dialog seam.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTimer>
#include <QTcpServer>
#include <QtTest/QTest>
#include <cerrno>
#include <functional>
#include <string>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "CommandWorkSupport.h"
#include "connection/ReplyBounds.h"
#include "console/ConsoleWork.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "console/Connections.h"
#include "console/StressTest.h"
#include "console/ModuleTable.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "console/frmStress.h"
#include "runtime/AppInfo.h"
#include "runtime/Paths.h"
#include "protocol/HubLink.h"
#include "protocol/MessageHeaders.h"
#include "protocol/WireCodec.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/Seams.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/ZOLControls.h"
#include "session/ZOLClass.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "app/Startup.h"
#include "shell/frmSplash.h"
#include "shell/libMain.h"
#include "shell/ShellLinks.h"
#include "shell/modZOLEXERequired.h"
#include "support/HubProcess.h"
#include "support/ProcessMemory.h"
#include "support/AppServerProcess.h"
#include "support/ConsoleStart.h"
#include "support/Session.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "support/X11Display.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

using zoltest::waitUntil;

namespace {

const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

// The session of the tests with fixed keys and sentinels, so that the
// application server knows them without the session server's state file;
// the module's server at the given port.
QJsonObject sessionConfig(const QString& gl01Port, const QString& module = QStringLiteral("GL01"))
{
    QJsonObject config = zoltest::fixedKeySessionConfig();
    QJsonArray servers = config[QStringLiteral("servers")].toArray();
    for (int i = 0; i < servers.size(); ++i) {
        QJsonObject entry = servers[i].toObject();
        if (entry[QStringLiteral("name")].toString() == module && !gl01Port.isEmpty())
            entry[QStringLiteral("port")] = gl01Port.toInt();
        servers[i] = entry;
    }
    config[QStringLiteral("servers")] = servers;
    return config;
}

// zolappserver serving one module (GL01 unless told) on a free port, with
// the demo script or one of the test's.
class AppServer {
public:
    explicit AppServer(const QStringList& extra = {}, const QString& module = QStringLiteral("GL01"))
        : module(module)
    {
        const QString root = zoltest::tempRoot();
        const QByteArray config = QJsonDocument(sessionConfig({})).toJson();
        QStringList args{"--config", zoltest::writeFile(root + "/appserver.json", config), "--module", module,
                         "--port", "0", "--log", logPath(), "--hub-state", root + "/no-state.json"};
        server.start(args + extra, 1);
        port = server.ports.value(module);
    }
    static QString logPath() { return zoltest::tempRoot() + QStringLiteral("/zolappserver.log"); }
    static QString log() { return QString::fromUtf8(zoltest::readFile(logPath())); }
    // The commands the server received since `from` characters of its log.
    static QStringList received(qsizetype from = 0)
    {
        QStringList out;
        for (const QString& l : log().mid(from).split(QLatin1Char('\n')))
            if (l.contains(QLatin1String(" recv ")))
                out << l.mid(l.indexOf(QLatin1String(" recv ")) + 1);
        return out;
    }
    static QString script(const char* json)
    {
        return zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/script.json"), QByteArray(json));
    }

    QString module;
    zoltest::AppServerProcess server;
    QString port;
};

// A key for the console running as its own process. It goes to the window
// that has the focus, which a splash of the start or of a settings answer
// may hold for a moment: the key is pressed until it has done its work.
bool pressKeyUntil(const zoltest::X11Display& x, const QProcess& console, const QString& title, quint32 keysym,
                   quint16 modifiers, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (console.state() != QProcess::Running)
            return false;
        x.pressKey(title, keysym, modifiers);
        if (waitUntil(done, 10000))
            return true;
    }
    return false;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zol::App::SetPath(zoltest::makeDir(QStringLiteral("program")));
        reports = &modZiveVizu::scriptErrorReports();
        end.install();
        zol::hub::DropSharedLink();
    }
    void TearDown() override
    {
        libMain::gSocketGL01.reset();
        libMain::gSocketSY01.reset();
        libMain::gSocketHR01.reset();
        libMain::gSocketJS01.reset();
        libMain::gSocketSY01X.Erase();
        libMain::gMF.reset();
        libMain::gSessionClient.reset();
    }

    // The session server with GL01 at the application server's port, the
    // session opened and the console shown as start-up shows it.
    frmMain& start(AppServer& server)
    {
        EXPECT_FALSE(server.port.isEmpty()) << AppServer::log().toStdString();
        hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port, server.module));
        EXPECT_TRUE(hub->start());
        EXPECT_TRUE(zoltest::openSession(kSid));
        EXPECT_TRUE(zoltest::showConsole());
        frmMain& w = zol::Forms::Instance<frmMain>();
        EXPECT_EQ(w.zdlServer->Text(), QStringLiteral("GL01"));
        return w;
    }
    // Fills the command fields and the message, as typed.
    static void type(frmMain& w, const QMap<int, QString>& fields, const QString& message = {})
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            w.ztbServerCommands[it.key()]->SetText(it.value());
        w.SetMessageText(message);
    }
    // Chooses a mode by clicking its option and presses Execute.
    static void execute(frmMain& w, QRadioButton* mode)
    {
        mode->click();
        w.cmdclrresults->click();
        w.btnExecute->click();
    }
    static QString results(frmMain& w) { return w.rtbServerResponse->Text(); }

    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    zol::EndRecorder end;
    std::unique_ptr<zoltest::Hub> hub;
};

}  // namespace

TEST_F(EndToEnd, GL01ConnectsTwiceThenEveryModeSendsWhatItShouldAndDisconnects)
{
    AppServer server;
    frmMain& w = start(server);
    ASSERT_TRUE(w.cbConnectTwice->isChecked());

    // ---- Connect, twice: the server sees two connections, the first closed.
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Disconnect from Server"));
    EXPECT_TRUE(w.btnExecute->isEnabled());
    ASSERT_TRUE(waitUntil([] { return AppServer::log().contains(QLatin1String("GL01 #1 closed")); }));
    EXPECT_EQ(AppServer::log().count(QLatin1String("validation accepted")), 2);
    EXPECT_FALSE(AppServer::log().contains(QLatin1String("GL01 #2 closed")));
    EXPECT_EQ(results(w).count(QLatin1String("Server Status01 time>")), 2);

    type(w, {{0, "GLD"}, {1, "GLD"}, {2, "GENERAL"}, {3, "GLDSYS"}, {4, "RN"}, {5, "05"}, {6, "01"}, {7, "00"},
             {9, "0010"}, {10, "00000001"}, {11, ""}},
         QStringLiteral("hello server"));

    // ---- "Wait for a response": one send with field 7's status; a 00 reply.
    qsizetype mark = AppServer::log().size();
    execute(w, w.optWait);
    EXPECT_TRUE(libMain::booResultsDone);
    QStringList got = AppServer::received(mark);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QLatin1String(
        R"(recv cmd="05" opt="01" st="00" enc="Y" app="GLD" mod="GLD" task="GENERAL")")))
        << got[0].toStdString();
    EXPECT_TRUE(got[0].contains(QLatin1String(R"(recsize="0010" numrecs="00000001" msglen=12 wrapped=yes tagged=yes)")))
        << got[0].toStdString();
    EXPECT_TRUE(results(w).contains(QLatin1String("Server Status: 00")));
    EXPECT_TRUE(results(w).contains(QLatin1String("Server Response: Command processed")));

    // ---- "Don't wait for a response": one send; Execute returns at once.
    mark = AppServer::log().size();
    execute(w, w.optDontWait);
    EXPECT_FALSE(libMain::booResultsDone);  // Execute returned before the reply
    ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Command processed")); }));
    EXPECT_EQ(AppServer::received(mark).size(), 1);

    // ---- "Ignore status, send 01/02/03": three sends, no wait.
    mark = AppServer::log().size();
    libMain::booResultsDone = true;
    execute(w, w.optIgnore);
    EXPECT_FALSE(libMain::booResultsDone);  // Execute returned before any reply
    ASSERT_TRUE(waitUntil([&] { return AppServer::received(mark).size() == 3; }));
    got = AppServer::received(mark);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(got[i].startsWith(QStringLiteral("recv cmd=\"05\" opt=\"01\" st=\"0%1\"").arg(i + 1)))
            << got[i].toStdString();
    ASSERT_TRUE(waitUntil([&] { return results(w).count(QLatin1String("Server Status: 00")) == 3; }));

    // ---- "Ignore status, send a single 06 response": one 06, then the wait
    // ends with the first part of the chain.
    mark = AppServer::log().size();
    execute(w, w.optSingle06);
    EXPECT_TRUE(libMain::booResultsDone);
    got = AppServer::received(mark);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains(QLatin1String(R"(st="06")")));
    EXPECT_TRUE(results(w).contains(QLatin1String("Server Status: 06 - First part of the answer")));

    // ---- "Ignore status, send 06 until no more": "Continue" until the last part.
    w.zcbShow06->SetValue(1);
    mark = AppServer::log().size();
    execute(w, w.opt06UntilDone);
    ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Server Status: 03 ->Last part")); }))
        << results(w).toStdString();
    got = AppServer::received(mark);
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(got[1].contains(QLatin1String("msglen=8")));  // "Continue"
    EXPECT_TRUE(got[2].contains(QLatin1String("msglen=8")));
    EXPECT_TRUE(results(w).contains(QLatin1String("Server Status: 06 - Second part of the answer")));

    // ---- A data reply 01, 02, 03 with "&Lines to Output" set.
    type(w, {{5, "03"}, {7, "00"}, {11, "2"}});
    execute(w, w.optWait);
    ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Server Status: 03")); }))
        << results(w).toStdString();
    const QString text = results(w);
    EXPECT_TRUE(text.contains(QLatin1String("Server Status: 01 - start retrieving data")));
    EXPECT_EQ(text.count(QLatin1String("Server Status: 02 - retrieving data, Record Size: 20")), 3);
    // Two records listed of each data reply; the raw data keeps them all.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Server Response \\d+>RECORD"))), 6);
    EXPECT_EQ(w.rtbRawResults->Text().count(QLatin1String("RECORD ")), 25);

    // ---- Disconnect.
    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_FALSE(libMain::gSocketGL01);
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_FALSE(w.btnExecute->isEnabled());
    ASSERT_TRUE(waitUntil([] { return AppServer::log().contains(QLatin1String("GL01 #2 closed")); }));
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(EndToEnd, ASilentServerGivesTheTimeOutText)
{
    AppServer server({"--script", AppServer::script(R"({ "rules": [], "default": [ { "silence": true } ] })")});
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();

    // The wait's limit is three minutes: the clock is moved by the wait
    // itself from here on.
    zol::FakeClock& clock = zoltest::fakeClock();
    const qint64 start = clock.MonotonicMs();
    execute(w, w.optWait);
    EXPECT_GE(clock.MonotonicMs() - start, 179500);
    // "Clear Results" left one blank with the caret before it.
    EXPECT_EQ(results(w), console::kServerTimesOut + QStringLiteral(" "));
    // The validation and the command.
    EXPECT_TRUE(waitUntil([] { return AppServer::received().size() == 2; })) << AppServer::log().toStdString();
}

TEST_F(EndToEnd, Command01WithItsOptionLeftEmptyEndsAfterOneRoundOfValidation)
{
    // The demo script answers command 01 with option 01 and status 00, the
    // shape of a ready reply, which the console answers with a validation.
    AppServer server;
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();

    type(w, {{0, "GLD"}, {1, "GLD"}, {2, "GENERAL"}, {5, "01"}, {6, ""}, {7, "00"}});
    const qsizetype mark = AppServer::log().size();
    zoltest::fakeClock();  // the wait's limit passes as the wait moves the clock
    execute(w, w.optWait);
    // The command, the one validation it drew, and nothing after them.
    ASSERT_TRUE(waitUntil([&] { return AppServer::log().mid(mark).contains(QLatin1String("validation accepted")); }))
        << AppServer::log().mid(mark).toStdString();
    zoltest::settle(300);
    const QStringList got = AppServer::received(mark);
    ASSERT_EQ(got.size(), 2) << AppServer::log().mid(mark).toStdString();
    EXPECT_TRUE(got[0].startsWith(QLatin1String(R"(recv cmd="01" opt="" st="00")"))) << got[0].toStdString();
    EXPECT_TRUE(got[1].startsWith(QLatin1String(R"(recv cmd="01" opt="01" st="00" enc="N")"))) << got[1].toStdString();
    EXPECT_TRUE(libMain::booGL01Connected);
    EXPECT_TRUE(w.btnExecute->isEnabled());
}

TEST_F(EndToEnd, AServerOfTheWrongVersionGivesTwoMessagesAndTheProgramClosesDown)
{
    AppServer server({"--server-version", "0301"});
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    EXPECT_THROW(w.Command1_Click(), zol::ProgramEnded);
    const QList<zol::DialogRecord>& boxes = zoltest::dialogs().shown;
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Version mismatch"));
    EXPECT_TRUE(boxes[0].prompt.endsWith(QLatin1String("  Server: 301"))) << boxes[0].prompt.toStdString();
    EXPECT_EQ(boxes[1].prompt, QStringLiteral("ERROR: Server Version mismatch - Exiting!"));
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
}

// ---- SY01, HR01 and JS01 ------------------------------------------------------------------

namespace {

QString statusMessage(const frmMain& w)
{
    return w.sbrMain->Panels().Item(1).Text();
}

void select(frmMain& w, const QString& module)
{
    const auto modules = ServerModules();
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].Module() == module)
            w.zdlServer->SetSelectedIndex(int(i) + 1);
    ASSERT_EQ(w.zdlServer->Text(), module);
}

class VariantEndToEnd : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(VariantEndToEnd, ConnectsTwiceExecutesInItsModesAndDisconnects)
{
    const QString module = QString::fromLatin1(GetParam());
    const bool sy01 = module == QLatin1String("SY01");
    AppServer server({}, module);
    frmMain& w = start(server);
    select(w, module);
    ASSERT_TRUE(w.cbConnectTwice->isChecked());
    // The two status-06 modes are not offered to HR01 and JS01.
    EXPECT_EQ(w.opt06UntilDone->isEnabled(), sy01);

    w.Command1->click();
    ASSERT_TRUE(FactsOf(module)->Connected()) << AppServer::log().toStdString();
    EXPECT_EQ(statusMessage(w), module + QStringLiteral(" connected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Disconnect from Server"));
    EXPECT_TRUE(w.btnExecute->isEnabled());
    if (sy01) {
        // SY01 is opened once and sends no validation.
        EXPECT_EQ(AppServer::log().count(QLatin1String("accepted from")), 1);
        EXPECT_FALSE(AppServer::log().contains(QLatin1String("validation")));
    } else {
        ASSERT_TRUE(waitUntil([&] { return AppServer::log().contains(module + QStringLiteral(" #1 closed")); }));
        EXPECT_EQ(AppServer::log().count(QLatin1String("validation accepted")), 2);
    }
    EXPECT_FALSE(AppServer::log().contains(QLatin1String("refused"))) << AppServer::log().toStdString();
    EXPECT_EQ(results(w).count(QLatin1String("Server Status01 time>")), sy01 ? 1 : 2);

    type(w, {{0, "APP"}, {1, "MOD"}, {2, "TASK"}, {3, "DB"}, {4, "RN"}, {5, "05"}, {6, "01"}, {7, "00"},
             {9, "0010"}, {10, "00000001"}, {11, ""}},
         QStringLiteral("hello server"));

    // ---- "Wait for a response": SY01 seals its commands, HR01 and JS01 do
    // not; JS01 sends no Database, record size or count.
    qsizetype mark = AppServer::log().size();
    execute(w, w.optWait);
    EXPECT_TRUE(libMain::booResultsDone);
    QStringList got = AppServer::received(mark);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral(R"(recv cmd="05" opt="01" st="00" enc="%1" app="APP" mod="MOD")")
                                      .arg(sy01 ? "Y" : "N")))
        << got[0].toStdString();
    const bool storage = module != QLatin1String("JS01");
    EXPECT_EQ(got[0].contains(QLatin1String(R"(recsize="0010" numrecs="00000001")")), storage) << got[0].toStdString();
    // SY01 and JS01 end the status line of a 00 reply with a line break of
    // their own, so an empty line follows it.
    EXPECT_EQ(results(w).contains(QLatin1String("Server Status: 00\r\n\r\n")), module != QLatin1String("HR01"))
        << results(w).toStdString();
    EXPECT_TRUE(results(w).contains(QLatin1String("Server Response: Command processed")));

    // ---- "Don't wait for a response": one send; Execute returns at once.
    mark = AppServer::log().size();
    execute(w, w.optDontWait);
    ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Command processed")); }));
    EXPECT_EQ(AppServer::received(mark).size(), 1);

    // ---- Data: records cut by the record size (HR01 one character short),
    // all of them in the raw data.
    type(w, {{5, "03"}, {7, "00"}, {11, "2"}});
    execute(w, w.optWait);
    ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Server Status: 03")); }))
        << results(w).toStdString();
    EXPECT_EQ(results(w).count(QRegularExpression(QStringLiteral("Server Response \\d+>RECORD"))), 6);
    EXPECT_EQ(w.rtbRawResults->Text().count(QLatin1String("RECORD ")), 25);
    const QString record1 = QStringLiteral("RECORD 000001").leftJustified(20).left(module == QLatin1String("HR01") ? 19 : 20);
    EXPECT_TRUE(results(w).contains(QStringLiteral("Server Response 1>") + record1 + QStringLiteral("<")))
        << results(w).toStdString();

    if (sy01) {
        // ---- "Ignore status, send 06 until no more": "Continue" until the last part.
        w.zcbShow06->SetValue(1);
        type(w, {{5, "05"}, {11, ""}});
        mark = AppServer::log().size();
        execute(w, w.opt06UntilDone);
        ASSERT_TRUE(waitUntil([&] { return results(w).contains(QLatin1String("Server Status: 03 ->Last part")); }))
            << results(w).toStdString();
        EXPECT_EQ(AppServer::received(mark).size(), 3);
    } else if (module == QLatin1String("JS01")) {
        // ---- A status-06 reply is shown and ends the wait; nothing more is asked.
        type(w, {{5, "05"}, {7, "06"}, {11, ""}});
        mark = AppServer::log().size();
        execute(w, w.optWait);
        EXPECT_TRUE(libMain::booResultsDone);
        EXPECT_TRUE(results(w).contains(QLatin1String("Server Status: 06 - First part of the answer")));
        EXPECT_EQ(AppServer::received(mark).size(), 1);
    }

    // ---- Disconnect.
    w.Command1->click();
    EXPECT_FALSE(FactsOf(module)->Connected());
    EXPECT_FALSE(FactsOf(module)->object());
    EXPECT_EQ(statusMessage(w), module + QStringLiteral(" disconnected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_FALSE(w.btnExecute->isEnabled());
    ASSERT_TRUE(waitUntil([&] {
        return AppServer::log().contains(module + (sy01 ? QStringLiteral(" #1 closed") : QStringLiteral(" #2 closed")));
    }));
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modules, VariantEndToEnd, ::testing::Values("SY01", "HR01", "JS01"));

// Each extra SY01 connection completes its handshake before the next opens.
TEST_F(EndToEnd, FiveAdditionalConnectsOpenFiveMoreSY01ConnectionsEachReady)
{
    AppServer server({}, QStringLiteral("SY01"));
    frmMain& w = start(server);
    select(w, QStringLiteral("SY01"));
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("5")));
    ASSERT_EQ(w.cmdGLConnects->currentText(), QStringLiteral("5"));

    w.Command1->click();
    ASSERT_TRUE(libMain::booSY01Connected) << AppServer::log().toStdString();
    EXPECT_EQ(statusMessage(w), QStringLiteral("SY01 connected"));
    ASSERT_EQ(libMain::gSocketSY01X.Count(), 5);
    for (long i = 1; i <= 5; ++i)
        EXPECT_TRUE(libMain::gSocketSY01X[i]) << i;
    const QString log = AppServer::log();
    EXPECT_EQ(log.count(QLatin1String("accepted from")), 1 + 5) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("refused"))) << log.toStdString();
    EXPECT_EQ(results(w).count(QLatin1String("Server Status01 time>")), 1 + 5);

    w.Command1->click();
    EXPECT_FALSE(libMain::booSY01Connected);
    EXPECT_EQ(libMain::gSocketSY01X.Count(), 0);
    EXPECT_EQ(statusMessage(w), QStringLiteral("SY01 disconnected"));
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- The stress test ----------------------------------------------------------------------

TEST_F(EndToEnd, StressTestFiveExtraConnectionsTwoTestsEach)
{
    AppServer server;
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("5")));

    // The console's own connection, then the five in one burst.
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();
    frmStress* s = zol::Forms::IfLoaded<frmStress>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Visible());
    const auto cells = [s](int c) {
        QStringList out;
        for (int r = 1; r <= 5; ++r) {
            QString text;  // a column not yet written reads empty
            modZiveVizu::ignoring([&] { text = s->grdResults->GetCell(r, c); });
            out << text;
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return cells(3) == QStringList(5, "True"); }, zoltest::kHangLimitMs))
        << cells(3).join(',').toStdString();
    EXPECT_EQ(AppServer::log().count(QLatin1String("validation accepted")), 6);

    // Two tests on each, sent by the window's own timer.
    s->ztbCycles->SetText(QStringLiteral("2"));
    s->cmdSend->click();
    ASSERT_TRUE(waitUntil([&] { return cells(8) == QStringList(5, "2"); }, zoltest::kHangLimitMs))
        << cells(8).join(',').toStdString();
    zoltest::settle(200);
    EXPECT_EQ(cells(7), QStringList(5, "2"));
    EXPECT_EQ(cells(8), QStringList(5, "2"));
    EXPECT_EQ(cells(9), QStringList(5, " 0"));
    for (const QString& t : cells(10))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d{4}$")).match(t).hasMatch()) << t.toStdString();
    const QStringList stress = AppServer::received().filter(QStringLiteral("recv cmd=\"02\""));
    EXPECT_EQ(stress.size(), 10);
    for (const QString& line : stress)
        EXPECT_TRUE(line.contains(QLatin1String(R"(enc="X" app="HUB" mod="HUB" task="UTILITY")")) &&
                    line.contains(QLatin1String("msglen=7822")))
            << line.toStdString();
    EXPECT_TRUE(reports->shown.isEmpty());

    // Disconnect releases the five and leaves the window as it is.
    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    for (long i = 1; i <= 5; ++i)
        EXPECT_FALSE(libMain::gSocketGL01X[i]);
    EXPECT_TRUE(s->Visible());
    libMain::gSocketGL01X.Erase();
}

namespace {
// A port on loopback that refuses every connect.
QString closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return {};
    const QString port = QString::number(s.serverPort());
    s.close();
    return port;
}
}  // namespace

// A burst whose extra connections are all refused: the rows stay not ready,
// no error is trapped (two used to end the program) and the console's own
// connection goes on working.
TEST_F(EndToEnd, ABurstOfRefusedExtraConnectionsLeavesTheirRowsNotReadyAndTheConsoleGoesOn)
{
    AppServer server;
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();

    constexpr long kCount = 100;
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QString::number(kCount)));
    QString port = closedPort(), host = QStringLiteral("127.0.0.1");
    ASSERT_FALSE(port.isEmpty());
    bool open = true;
    console::ConnectToGL01X(w, port, host, open);
    const auto allEnded = [] {
        for (long i = 1; i <= kCount; ++i)
            if (!libMain::gSocketGL01X[i] || !libMain::gSocketGL01X[i]->ConnectionEnded())
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(allEnded, zoltest::kHangLimitMs));
    zoltest::settle(100);
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(reports->shown.isEmpty());
    frmStress* s = zol::Forms::IfLoaded<frmStress>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Visible());
    s->cmdRefresh->click();
    for (long i = 1; i <= kCount; ++i) {
        EXPECT_FALSE(libMain::gSocketGL01X[i]->ReceivedReady()) << i;
        EXPECT_EQ(s->grdResults->GetCell(int(i), 3), QStringLiteral("False")) << i;
    }

    // The console answers: a command on its own connection, then Disconnect.
    type(w, {{5, "05"}, {7, "00"}});
    execute(w, w.optWait);
    EXPECT_TRUE(results(w).contains(QLatin1String("Command processed"))) << results(w).toStdString();
    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_TRUE(reports->shown.isEmpty());
    libMain::gSocketGL01X.Erase();
}

// ---- A handshake that cannot complete -----------------------------------------------------

namespace {
struct CutHandshake {
    const char* name;
    bool listens;      // else the port refuses the connect
    QByteArray bytes;  // what the server sends as soon as it accepts
    bool closes;       // and then closes the connection
    const char* said;  // the end of the error's description
    friend void PrintTo(const CutHandshake& c, std::ostream* os) { *os << c.name; }
};
class CutHandshakeEndToEnd : public EndToEnd, public ::testing::WithParamInterface<CutHandshake> {};
}  // namespace

// The console's own connection refused, or ended by its server before the
// handshake is through: no reply can complete the handshake, so the error
// dialog says why at once, and after the answer the connect ends with the
// module not connected; the console works on, and connects once a server
// answers.
TEST_P(CutHandshakeEndToEnd, TheEndIsReportedAtOnceWithItsReason)
{
    const CutHandshake& c = GetParam();
    QTcpServer peer;
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = peer.nextPendingConnection();
        s->write(c.bytes);
        s->flush();
        if (c.closes)
            s->disconnectFromHost();
    });
    QString port = closedPort();
    if (c.listens) {
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        port = QString::number(peer.serverPort());
    }
    ASSERT_FALSE(port.isEmpty());
    hub = std::make_unique<zoltest::Hub>(sessionConfig(port));
    ASSERT_TRUE(hub->start());
    ASSERT_TRUE(zoltest::openSession(kSid));
    ASSERT_TRUE(zoltest::showConsole());
    frmMain& w = zol::Forms::Instance<frmMain>();
    w.cbConnectTwice->setChecked(false);

    // The handshake wait moves the clock from here on; a timer that runs on
    // each of its passes notes when the error was shown.
    zol::FakeClock& clock = zoltest::fakeClock();
    const qint64 start = clock.MonotonicMs();
    qint64 reportedAfterMs = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (reportedAfterMs < 0 && !reports->shown.isEmpty())
            reportedAfterMs = clock.MonotonicMs() - start;
    });
    watch.start(0);
    w.Command1_Click();

    ASSERT_EQ(reports->shown.size(), 1);
    const QString description = reports->shown[0].Description;
    EXPECT_TRUE(description.contains(QStringLiteral("127.0.0.1:") + port) &&
                description.endsWith(QLatin1String(c.said)))
        << description.toStdString();
    EXPECT_GE(reportedAfterMs, 0);
    EXPECT_LT(reportedAfterMs, 5000);  // well before the handshake's 30 s
    // No time-out box, no end: the module is left not connected, and the
    // connect button works again.
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_FALSE(modZOLEXERequired::gClosingDown);
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, CutHandshakeEndToEnd,
    ::testing::Values(CutHandshake{"ARefusedConnect", false, {}, false, ": Connection refused."},
                      // The length header of a frame of 4 GiB, and nothing more: the stream
                      // is refused when the header arrives, not when the body would.
                      CutHandshake{
                          "AFrameOfFourGigabytes", true, QByteArray("ZW\x01\xff\xff\xff\xff", 7), false,
                          "sent a frame of 4294967295 bytes, larger than the limit of 67108864 bytes; the connection "
                          "was closed."},
                      // A frame of 256 bytes of which two came before the close.
                      CutHandshake{"AFrameCutShortByTheClose", true, QByteArray("ZW\x01\x00\x00\x01\x00RR", 9), true,
                                   "ended in the middle of a frame: the server closed it."},
                      CutHandshake{"BytesThatAreNoFrame", true, QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n"), false,
                                   "sent bytes that do not begin a frame (bad magic); the connection was closed."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A handshake wait across answered reports ---------------------------------------------

namespace {

// A reply frame as an application server sends it.
QByteArray replyFrame(const QString& cmd, const QString& opt, const QString& status, const QString& text)
{
    zol::udtMessageHeader h;
    h.strVersion = QStringLiteral("01");
    h.strCmd = cmd;
    h.strOpt = opt;
    h.strStatus = status;
    QStringList fields = h.toFields();
    fields << text;
    return zol::wire::EncodeFrame(zol::wire::Reply, fields, {}, zol::wire::DefaultMaxBodyBytes, 1, 2);
}

// The session with each module named at the port given.
QJsonObject sessionConfigFor(const QMap<QString, quint16>& ports)
{
    QJsonObject config = zoltest::fixedKeySessionConfig();
    QJsonArray servers = config[QStringLiteral("servers")].toArray();
    for (int i = 0; i < servers.size(); ++i) {
        QJsonObject entry = servers[i].toObject();
        const QString name = entry[QStringLiteral("name")].toString();
        if (ports.contains(name))
            entry[QStringLiteral("port")] = int(ports[name]);
        servers[i] = entry;
    }
    config[QStringLiteral("servers")] = servers;
    return config;
}

}  // namespace

// MF01's server sends its ready reply and closes the connection: the error
// dialog says so, and the user answers "&Continue" after reading it. HR01's
// server then sends the first 30 bytes of its ready reply and holds the
// connection. While that wait runs, an event handler's statement fails (as
// a settings answer's, a timer's or an earlier connection's end may) and
// its report is read a while too. The server gets its 30 seconds outside
// the reports, not a fresh 30 after each: the time-out box comes and the
// program ends. Should the wait hold on, the server closes the connection
// once 30 seconds outside the reports and a margin have passed, and the
// close is reported instead.
TEST_F(EndToEnd, AHandshakeWaitAcrossAnsweredReportsEndsAtItsLimit)
{
    constexpr int kReadMs = 2500;     // how long the user reads each report
    constexpr int kTrapAtMs = 20000;  // into the wait, outside reports
    constexpr int kMarginMs = 15000;  // past the 30 s, outside reports
    const QByteArray ready = replyFrame(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"),
                                        QStringLiteral("0201ZASMF01   2.01.00       00007LOOPBACK STAND-IN "));

    // The time of the wait on HR01's server outside the reports.
    QElapsedTimer sinceHeld, inReport;
    qint64 reportsMs = 0;
    const auto outsideReportsMs = [&] {
        return sinceHeld.elapsed() - reportsMs - (inReport.isValid() ? inReport.elapsed() : 0);
    };
    QTcpServer mf01, hr01;
    QPointer<QTcpSocket> held;
    QObject::connect(&mf01, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = mf01.nextPendingConnection();
        s->write(ready);
        s->flush();
        s->disconnectFromHost();
    });
    QObject::connect(&hr01, &QTcpServer::newConnection, [&] {
        held = hr01.nextPendingConnection();
        held->write(ready.left(30));
        held->flush();
        sinceHeld.start();
    });
    ASSERT_TRUE(mf01.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(hr01.listen(QHostAddress::LocalHost, 0));
    hub = std::make_unique<zoltest::Hub>(
        sessionConfigFor({{QStringLiteral("MF01"), mf01.serverPort()}, {QStringLiteral("HR01"), hr01.serverPort()}}));
    ASSERT_TRUE(hub->start());
    ASSERT_TRUE(zoltest::openSession(kSid));
    ASSERT_TRUE(zoltest::showConsole());
    frmMain& w = zol::Forms::Instance<frmMain>();
    w.cbConnectTwice->setChecked(false);

    // The error dialog itself, answered by the user after reading it.
    modZiveVizu::errorReportsSeam.set(nullptr);
    reports = nullptr;
    modZiveVizu::ScriptedErrorDialog& user = modZiveVizu::scriptErrorDialog();
    for (int i = 0; i < 2; ++i) {
        modZiveVizu::ScriptedErrorDialog::Reply read;
        read.afterMs = kReadMs;
        user.SetNextReply(read);
    }

    // The handler that fails during HR01's wait, and the server's own end.
    bool trapped = false;
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, [&] {
        if (!held)
            return;
        if (!trapped && outsideReportsMs() >= kTrapAtMs) {
            trapped = true;
            inReport.start();
            modZiveVizu::Traced t(QStringLiteral("EndToEndTest"), QStringLiteral("Sub events_Timer"));
            t.step(10, [] { vb::Raise(vb::ErrSubscript); });
            reportsMs += inReport.elapsed();
            inReport.invalidate();
        }
        if (outsideReportsMs() > 30000 + kMarginMs)
            held->disconnectFromHost();
    });
    events.start(100);

    select(w, QStringLiteral("MF01"));
    w.Command1_Click();
    EXPECT_EQ(user.answered, 1);
    EXPECT_FALSE(libMain::booMF01Connected);
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());

    select(w, QStringLiteral("HR01"));
    EXPECT_THROW(w.Command1_Click(), zol::ProgramEnded);
    EXPECT_TRUE(held) << "HR01's server was never reached";
    EXPECT_TRUE(trapped);
    EXPECT_EQ(user.answered, 2);
    QStringList boxes;
    for (const zol::DialogRecord& box : zoltest::dialogs().shown)
        boxes << box.prompt;
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Server Timed Out -  Shutting Down...")});
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.lastCode, 1);
    EXPECT_FALSE(libMain::booHR01Connected);
}

// ---- A server that goes away during a wait ----------------------------------------------

namespace {
class ServerGoneEndToEnd : public EndToEnd, public ::testing::WithParamInterface<bool> {};
}  // namespace

// The server closes the connection (as its script says) or is killed while
// Execute waits for the reply: the wait ends at once with a message naming
// the module and the connection, and the console works on.
TEST_P(ServerGoneEndToEnd, AWaitEndsAtOnceWhenItsConnectionCloses)
{
    const bool killed = GetParam();
    AppServer server({"--script", AppServer::script(killed ? R"({ "rules": [], "default": [ { "silence": true } ] })"
                                                           : R"({ "rules": [], "default": [ { "close": true } ] })")});
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();

    type(w, {{5, "05"}, {7, "00"}});
    if (killed)
        QTimer::singleShot(200, [&] { server.server.proc.kill(); });
    QElapsedTimer waited;
    waited.start();
    execute(w, w.optWait);
    EXPECT_LT(waited.elapsed(), 60000);  // its limit is three minutes
    EXPECT_FALSE(results(w).contains(console::kServerTimesOut));
    const QList<zol::DialogRecord>& boxes = zoltest::dialogs().shown;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith(QLatin1String("No reply can come from GL01: The connection ")))
        << boxes[0].prompt.toStdString();
    EXPECT_TRUE(boxes[0].prompt.contains(QStringLiteral("127.0.0.1:") + server.port)) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(libMain::booGL01Connected);  // the flags stay for Disconnect

    // The next Execute says the connection is closed.
    execute(w, w.optWait);
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_TRUE(reports->shown[0].Description.contains(QLatin1String("is closed; nothing was sent")))
        << reports->shown[0].Description.toStdString();

    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    if (!killed) {
        w.Command1->click();
        EXPECT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();
    }
    EXPECT_EQ(reports->shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(ClosedOrKilled, ServerGoneEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Killed" : "Closed"; });

// A long stress run goes on from the event loop: the connect and disconnect
// clicked meanwhile return and take effect, and the splash of each settings
// answer closes, all while tests are left.
TEST_F(EndToEnd, ClicksAndSettingsAnswersTakeEffectDuringALongStressRun)
{
    // Counters of an earlier case in this process would count here too.
    if (frmStress* old = zol::Forms::IfLoaded<frmStress>())
        zol::Forms::Unload(*old);
    console::ResetStressForTest();
    AppServer server;
    frmMain& w = start(server);
    w.cbConnectTwice->setChecked(false);
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("5")));
    const auto& counts = console::Stress();
    const auto testsLeft = [&] {
        long left = 0;
        for (int i = 1; i <= 5; ++i)
            left += counts.lngTestsRemaining[i];
        return left;
    };
    const auto sent = [&] {
        long n = 0;
        for (int i = 1; i <= 5; ++i)
            n += counts.lngRequestsSent[i];
        return n;
    };
    // What each settings answer left behind once its finishing step was done.
    struct Finish {
        bool splashShown;
        long testsLeft;
    };
    QList<Finish> finishes;
    MFProxyLinks::doneGettingSettingsSeam.set([&] {
        zol::Forms::Instance<frmMain>().FinishSetup();
        const frmSplash* splash = zol::Forms::IfLoaded<frmSplash>();
        finishes.append({splash && splash->Visible(), testsLeft()});
    });
    // The first answer after the mark, as the click asks for one.
    const auto finishAfter = [&](qsizetype mark) {
        EXPECT_TRUE(waitUntil([&] { return finishes.size() > mark; }, zoltest::kHangLimitMs));
        return finishes.value(mark, Finish{true, 0});
    };
    const auto allReady = [] {
        for (long i = 1; i <= 5; ++i)
            if (!libMain::gSocketGL01X[i] || !libMain::gSocketGL01X[i]->ReceivedReady())
                return false;
        return true;
    };

    qsizetype mark = finishes.size();
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();
    EXPECT_FALSE(finishAfter(mark).splashShown);
    frmStress* s = zol::Forms::IfLoaded<frmStress>();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil(allReady, zoltest::kHangLimitMs));
    s->ztbCycles->SetText(QStringLiteral("1000"));
    s->cmdSend->click();
    ASSERT_TRUE(waitUntil([&] { return sent() > 0; }, zoltest::kHangLimitMs));

    // Disconnect and connect again: the new connections are ready while
    // every row still has tests, so the window's ticks send during the
    // connect's own pauses and splash updates.
    mark = finishes.size();
    w.Command1->click();
    ASSERT_FALSE(libMain::booGL01Connected);
    EXPECT_FALSE(finishAfter(mark).splashShown);
    mark = finishes.size();
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected);
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Disconnect from Server"));
    const Finish afterConnect = finishAfter(mark);
    EXPECT_FALSE(afterConnect.splashShown);
    EXPECT_GT(afterConnect.testsLeft, 0);
    ASSERT_TRUE(waitUntil(allReady, zoltest::kHangLimitMs));
    const long sentBefore = sent();
    ASSERT_TRUE(waitUntil([&] { return sent() > sentBefore; }, zoltest::kHangLimitMs));

    // The second disconnect, clicked while the run goes on.
    mark = finishes.size();
    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_TRUE(w.Command1->isEnabled());
    for (long i = 1; i <= 5; ++i)
        EXPECT_FALSE(libMain::gSocketGL01X[i]) << i;
    EXPECT_GT(testsLeft(), 0);
    EXPECT_FALSE(finishAfter(mark).splashShown);
    EXPECT_TRUE(reports->shown.isEmpty());

    zol::Forms::Unload(*s);
    console::ResetStressForTest();
    libMain::gSocketGL01X.Erase();
}

TEST_F(EndToEnd, ASavedMessageComesBackWholeAfterARestartAndClearMessagesEmptiesTheStore)
{
    AppServer server;
    frmMain& w = start(server);
    QString message;
    for (int i = 0; i < 300; ++i)
        message += QChar(u'A' + i % 26);
    message += QStringLiteral(" end");
    w.SetMessageText(message);
    zoltest::dialogs().SetNextText(QStringLiteral("Greeting"));
    w.Command5_Click();  // the button is disabled in the window's design
    EXPECT_EQ(w.zcMessage->List(1), QStringLiteral("Greeting"));
    w.setProperty("firstRun", true);
    w.close();  // the user closes the console: the history is saved
    ASSERT_EQ(end.calls, 1);

    // The process would end here. In this one the ended close-down left the
    // windows loaded: they go now, without a second close-down.
    modZOLEXERequired::closeDownSeam.set([] {});
    zol::Forms::UnloadAll();
    libMain::InstallLinks();
    modZOLEXERequired::gClosingDown = false;
    libMain::gMF.reset();
    libMain::gSessionClient.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The console started again, against a new zolhub that reads its store.
    frmMain& again = start(server);
    ASSERT_FALSE(again.property("firstRun").isValid());  // a window loaded afresh
    ASSERT_EQ(again.zcMessage->ListCount(), 1);
    EXPECT_EQ(again.zcMessage->List(1), QStringLiteral("Greeting"));
    again.SetMessageText(QString());
    again.zcMessage->SetListIndex(1);
    emit again.zcMessage->box()->activated(0);  // the user's pick
    EXPECT_EQ(again.rtbMessage->text(), message);

    int finishes = 0;
    MFProxyLinks::doneGettingSettingsSeam.set([&finishes] {
        zol::Forms::Instance<frmMain>().FinishSetup();
        ++finishes;
    });
    again.Command2->click();
    ASSERT_TRUE(waitUntil([&] { return finishes > 0; }, zoltest::kHangLimitMs));
    EXPECT_EQ(again.zcMessage->ListCount(), 0);
    const QByteArray store =
        zoltest::readFile(zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json"));
    EXPECT_TRUE(store.contains("CONNECTTWICE")) << store.toStdString();  // "GENERAL" is kept
    EXPECT_FALSE(store.contains("MESSAGES")) << store.toStdString();
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- Replies beyond what the window can show ----------------------------------------------

namespace {

// The most memory the process has held, in bytes.
qint64 peakResidentBytes()
{
    return zoltest::memoryOf(QCoreApplication::applicationPid(), "VmHWM:");
}

class HugeReplies : public EndToEnd {
protected:
    // A script with one rule: the replies to command `cmd`, each written
    // into it by one of `replies`. Built in one buffer, as copies of tens of
    // megabytes cost a loaded machine more than the rest of the test.
    static QString script(const char* cmd, const std::vector<std::function<void(QByteArray&)>>& replies)
    {
        QByteArray script;
        script.reserve(64 * 1024 * 1024);
        script.append(R"({"rules": [{"match": {"cmd": ")").append(cmd).append(R"("}, "replies": [)");
        for (const auto& reply : replies) {
            if (!script.endsWith('['))
                script.append(',');
            reply(script);
        }
        script.append("]}]}");
        return zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/huge.json"), script);
    }
    // GL01 connected once, the window shown.
    frmMain& connect(AppServer& server)
    {
        frmMain& w = start(server);
        w.show();
        w.cbConnectTwice->setChecked(false);
        w.Command1->click();
        EXPECT_TRUE(libMain::booGL01Connected) << AppServer::log().toStdString();
        return w;
    }
    // What is left of a huge reply leaves a window that draws and takes
    // typing, and the process within a gigabyte at its peak.
    static void expectTheWindowAnswers(frmMain& w)
    {
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.grab().isNull());
        type(w, {{4, ""}});
        QLineEdit* field = w.ztbServerCommands[4]->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("RN"));
        EXPECT_EQ(w.ztbServerCommands[4]->Text(), QStringLiteral("RN"));

        const qint64 peak = peakResidentBytes();
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, qint64(1) << 30) << peak / (1024 * 1024) << " MiB";
    }
};

}  // namespace

// Command 05: three data replies whose headers claim 999999999 records (the
// last one 999999998) of one character over 8,000,000 characters.
TEST_F(HugeReplies, DataRepliesStayWithinTheBoundsAndTheWindowKeepsAnswering)
{
    namespace bounds = connection::bounds;
    const auto data = [](const char* count) {
        return [count](QByteArray& script) {
            script.append(R"({"status": "02", "recSize": "1", "numRecs": ")")
                .append(count)
                .append(R"(", "text": ")")
                .append(8000000, 'd')
                .append(R"("})");
        };
    };
    AppServer server({"--script", script("05", {data("999999999"), data("999999999"), data("999999998")})});
    frmMain& w = connect(server);
    ASSERT_TRUE(libMain::booGL01Connected);
    console::ResultsBox& results = *w.rtbServerResponse;
    console::ResultsBox& raw = *w.rtbRawResults;

    type(w, {{5, "05"}, {11, ""}});
    w.optDontWait->click();
    w.btnExecute->click();
    const QString leftOut = QStringLiteral("Records left out: 999949998 of 999999998 (a reply lists at most %1 "
                                           "records, %2 characters in all)\r\n")
                                .arg(bounds::MaxRecordsPerReply)
                                .arg(bounds::MaxRecordCharsPerReply);
    ASSERT_TRUE(waitUntil([&] { return results.Text().endsWith(leftOut); }, 100000))
        << results.Text().right(300).toStdString();
    // 150,000 records came: the oldest went from both boxes, with a line
    // that says so; the newest are there.
    for (console::ResultsBox* box : {&results, &raw}) {
        EXPECT_LE(box->LineBreaks(), bounds::ScrollbackLines);
        EXPECT_LE(box->Length(), bounds::ScrollbackChars);
        EXPECT_LE(box->document()->blockCount(), bounds::ScrollbackLines + 1);
        EXPECT_EQ(box->Text().count(QLatin1String("older lines removed")), 1);
    }
    EXPECT_TRUE(results.Text().endsWith(QStringLiteral("Server Response 50000>d<\r\n") + leftOut));
    EXPECT_EQ(results.Text().count(QLatin1String("Records left out: 999949999 of 999999999")), 1);
    // The raw data counts what it lacks as well, after each reply's records.
    EXPECT_TRUE(raw.Text().endsWith(QStringLiteral("\r\nd\r\nd\r\n") + leftOut.chopped(2)))
        << raw.Text().right(300).toStdString();
    EXPECT_EQ(raw.Text().count(QLatin1String("Records left out: 999949999 of 999999999")), 1);

    expectTheWindowAnswers(w);
    EXPECT_TRUE(reports->shown.isEmpty());
}

// Command 06: one status-00 reply of 60 MiB, near the frame size limit, is
// one line, cut.
TEST_F(HugeReplies, AReplyNearTheFrameLimitIsOneCutLineAndTheWindowKeepsAnswering)
{
    namespace bounds = connection::bounds;
    const qsizetype textLength = 60 * 1024 * 1024;
    AppServer server({"--script", script("06", {[&](QByteArray& script) {
                                              script.append(R"({"status": "00", "text": ")")
                                                  .append(textLength, 't')
                                                  .append(R"("})");
                                          }})});
    frmMain& w = connect(server);
    ASSERT_TRUE(libMain::booGL01Connected);
    console::ResultsBox& results = *w.rtbServerResponse;

    type(w, {{5, "06"}});
    w.optWait->click();
    w.btnExecute->click();
    ASSERT_TRUE(libMain::booResultsDone);
    EXPECT_TRUE(results.Text().endsWith(
        QStringLiteral("Server Status: 00\r\nServer Response: ") +
        QString(bounds::MaxLineChars - 17, QLatin1Char('t')) +
        QStringLiteral(" ... (%1 more characters left out)\r\n").arg(textLength + 17 - bounds::MaxLineChars)));
    EXPECT_LE(results.Length(), bounds::ScrollbackChars);

    expectTheWindowAnswers(w);
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- The console as its own process under a file-size limit -------------------------------

// A user's `prlimit --fsize`: a save that would grow a file past the limit
// fails as on a full disk, is reported in a box and the console lives on.
// The console runs as the user starts it, on a private X server with a
// window manager, and takes its keys from there; the status log (both
// levels at 9) tells what the box said.
TEST_F(EndToEnd, UnderAFileSizeLimitASaveThatDoesNotFitIsReportedAndTheConsoleLivesOn)
{
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString logFolder = qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/");
    zoltest::writeFile(logFolder + QStringLiteral("LOGGINGON.txt"), "on");
    const auto statusLog = [&] {
        QString all;
        for (const QString& name : QDir(logFolder).entryList({QStringLiteral("ZOLServerTest_*.log")}, QDir::Files))
            all += QString::fromUtf8(zoltest::readFile(logFolder + name));
        return all;
    };
    // Every command (sent with the empty fields of a new store) gets one
    // data reply of 20,000 records of 4 characters: the status log holds
    // at most its text once (80 KB), the results window a line of about 30
    // characters per record (about 600 KB).
    constexpr qint64 kLimit = 300 * 1024;
    const QByteArray records(20000 * 4, 'r');
    AppServer server({"--script", zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/script.json"),
                                                     R"({"rules": [], "default": [
        {"status": "01", "cmd": "03", "text": "Start of data"},
        {"status": "02", "cmd": "03", "recSize": "4", "numRecs": "20000", "text": ")" + records + R"("},
        {"status": "03", "cmd": "03", "text": "End of data"}]})")});
    ASSERT_FALSE(server.port.isEmpty()) << AppServer::log().toStdString();
    hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port));
    ASSERT_TRUE(hub->start());

    const QString folder = zoltest::makeDir(QStringLiteral("saves"));
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    console.setProcessEnvironment(env);
    // The save dialog starts in the working folder.
    console.setWorkingDirectory(folder);
    console.setProcessChannelMode(QProcess::MergedChannels);
    zoltest::dieWithTestUnderFileSizeLimit(console, kLimit);
    console.start(QStringLiteral(ZOL_BINARY_DIR "/src/ZOLServerTest"), {QStringLiteral("SID=") + kSid});
    const auto said = [&] {
        return QString::fromUtf8(console.readAll()) + QStringLiteral("\nstatus log:\n") + statusLog().right(2000);
    };
    const QString consoleTitle = QStringLiteral("ZOL Server Test");
    ASSERT_TRUE(waitUntil([&] { return x.windowShown(consoleTitle); }, zoltest::kHangLimitMs)) << said().toStdString();

    const auto pressUntil = [&](quint32 keysym, quint16 modifiers, const std::function<bool()>& done) {
        return pressKeyUntil(x, console, consoleTitle, keysym, modifiers, done);
    };
    constexpr quint32 kF6 = 0xffc3, kF9 = 0xffc6, kF12 = 0xffc9, kReturn = 0xff0d;
    constexpr quint16 kShift = 1;
    // F12 connects (twice), F6 sends a command and waits for its data.
    ASSERT_TRUE(pressUntil(kF12, 0, [&] { return zoltest::readFile(hub->journal).contains(R"("member":"UpdateSettings")"); }))
        << said().toStdString();
    ASSERT_TRUE(pressUntil(kF6, 0, [&] { return statusLog().contains(QLatin1String("<st>03<info>End of data")); }))
        << said().toStdString();

    // Shift+F9: the results window, saved as "results" in the dialog.
    const QString dialogTitle = QStringLiteral("Save results window as");
    ASSERT_TRUE(pressUntil(kF9, kShift, [&] { return x.windowShown(dialogTitle); })) << said().toStdString();
    ASSERT_TRUE(x.typeText(dialogTitle, QStringLiteral("results")));
    ASSERT_TRUE(x.pressKey(dialogTitle, kReturn));

    const QString saved = folder + QStringLiteral("/results.txt");
    const QString failed = QStringLiteral("Save results window to file failed: ") + saved + QStringLiteral(": ") +
                           qt_error_string(EFBIG);
    EXPECT_TRUE(waitUntil([&] { return statusLog().contains(failed); }, zoltest::kHangLimitMs)) << said().toStdString();
    // The box is up (it has the program's title) and the console lives on.
    EXPECT_TRUE(waitUntil([&] { return x.windowShown(QStringLiteral("ZOLServerTest")); }, zoltest::kHangLimitMs));
    EXPECT_EQ(console.state(), QProcess::Running) << said().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());  // nothing half written
    console.kill();
    console.waitForFinished(5000);
}

// ---- The console as its own process under a limit on open files or file size ----------------

namespace {

constexpr quint32 kF12 = 0xffc9, kReturn = 0xff0d;
constexpr quint16 kControl = 4, kAlt = 8;
const QString kTrapTitle = QStringLiteral("Program Error Intercepted");

// The console as its own process on the test's display, started with the
// session of the test's zolhub as the launcher starts it (under a limit on
// open files or on the size of a file when given), dying with the test;
// what it says, its error logs and the sockets it holds.
class ConsoleProcess {
public:
    static inline const QString kTitle = QStringLiteral("ZOL Server Test");

    ConsoleProcess(const zoltest::X11Display& x, int openFileLimit = 0, qint64 fileSizeLimit = 0) : m_x(x)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::MergedChannels);
        if (openFileLimit > 0)
            zoltest::dieWithTestUnderOpenFileLimit(proc, openFileLimit);
        else if (fileSizeLimit > 0)
            zoltest::dieWithTestUnderFileSizeLimit(proc, fileSizeLimit);
        else
            zoltest::dieWithTest(proc);
        proc.start(QStringLiteral(ZOL_BINARY_DIR "/src/ZOLServerTest"), {QStringLiteral("SID=") + kSid});
    }

    static QString logFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/"); }
    static QStringList errorLogNames()
    {
        return QDir(logFolder()).entryList({QStringLiteral("guiV2err*.Log")}, QDir::Files);
    }
    static QString errorLogs()
    {
        QString all;
        for (const QString& name : errorLogNames())
            all += QString::fromUtf8(zoltest::readFile(logFolder() + name));
        return all;
    }
    QString said() { return QString::fromUtf8(proc.readAll()) + QStringLiteral("\nerror logs:\n") + errorLogs(); }
    // The connections the console has open: its sockets.
    int sockets() const
    {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(proc.processId());
        int n = 0;
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot))
            n += QFile::symLinkTarget(fds + QLatin1Char('/') + fd).contains(QLatin1String("socket:"));
        return n;
    }
    int descriptors() const
    {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(proc.processId()))
                       .entryList(QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }
    bool pressUntil(const QString& title, quint32 keysym, quint16 modifiers, const std::function<bool()>& done)
    {
        return pressKeyUntil(m_x, proc, title, keysym, modifiers, done);
    }
    // "&Continue" in the trap's dialog, whose error log then tells of the
    // open to `port` refused for want of descriptors.
    void continuePastRefusedOpen(const QString& port)
    {
        ASSERT_TRUE(pressUntil(kTrapTitle, 'c', kAlt, [&] { return !m_x.windowShown(kTrapTitle); }))
            << said().toStdString();
        const QString refused = QStringLiteral("Could not open a connection to 127.0.0.1:") + port +
                                QStringLiteral(": the program may open only ");
        EXPECT_TRUE(waitUntil([&] { return errorLogs().contains(refused); }, zoltest::kHangLimitMs)) << said().toStdString();
    }

    QProcess proc;

private:
    const zoltest::X11Display& m_x;
};

// What a user's `prlimit --pid PID --nofile=SOFT:` does: the soft limit on
// open files of the running process.
bool setOpenFileLimit(const QProcess& p, long soft)
{
    return QProcess::execute(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(p.processId()),
                                                         QStringLiteral("--nofile=%1:").arg(soft)}) == 0;
}
long openFileLimit(const QProcess& p)
{
    QProcess q;
    q.start(QStringLiteral("prlimit"),
            {QStringLiteral("--pid"), QString::number(p.processId()), QStringLiteral("--nofile"),
             QStringLiteral("--raw"), QStringLiteral("--noheadings"), QStringLiteral("--output=SOFT")});
    if (!q.waitForFinished(zoltest::kHangLimitMs) || q.exitCode() != 0)
        return -1;
    bool ok = false;
    const long soft = QString::fromLatin1(q.readAllStandardOutput()).trimmed().toLong(&ok);
    return ok ? soft : -1;
}

}  // namespace

// A user's `ulimit -f 8`: the error log of a refused connect (its system
// report alone passes 8 KiB) cannot be written. The dialog, shown before
// the log is written, says the error is logged; once it is answered, a
// box says that it is not, and the console lives on.
TEST_F(EndToEnd, UnderAFileSizeLimitAnErrorLogThatCannotBeWrittenIsSaidToBeNotLogged)
{
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString port = closedPort();
    ASSERT_FALSE(port.isEmpty());
    hub = std::make_unique<zoltest::Hub>(sessionConfig(port));
    ASSERT_TRUE(hub->start());

    ConsoleProcess c(x, 0, 8 * 1024);
    ASSERT_TRUE(waitUntil([&] { return x.windowShown(ConsoleProcess::kTitle); }, 30000)) << c.said().toStdString();
    ASSERT_TRUE(c.pressUntil(ConsoleProcess::kTitle, kF12, 0, [&] { return x.windowShown(kTrapTitle); }))
        << c.said().toStdString();
    ASSERT_TRUE(c.pressUntil(kTrapTitle, 'c', kAlt, [&] { return !x.windowShown(kTrapTitle); }))
        << c.said().toStdString();
    EXPECT_TRUE(waitUntil([&] { return x.windowShown(modZiveVizu::kLogNotWrittenTitle); }, 20000))
        << c.said().toStdString();
    EXPECT_EQ(c.proc.state(), QProcess::Running) << c.said().toStdString();
    // Nothing cut short was left for the network utility to send.
    EXPECT_TRUE(QDir(ConsoleProcess::logFolder()).entryList({QStringLiteral("guiV2err*")}, QDir::Files | QDir::Hidden)
                    .isEmpty())
        << c.said().toStdString();
    c.proc.kill();
    c.proc.waitForFinished(5000);
}

// A user's `prlimit --nofile=64:64`: 200 extra GL01 connections would take
// every descriptor, and the window system would then wait for one for good.
// The open that would reach into the reserve is refused and reported once
// by the trap; the console still answers its keys, Disconnect closes what
// was opened, and SIGTERM ends it.
TEST_F(EndToEnd, UnderALowLimitOnOpenFilesTheExtraConnectionsStopShortAndTheConsoleAnswers)
{
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AppServer server;
    ASSERT_FALSE(server.port.isEmpty()) << AppServer::log().toStdString();
    hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port));
    ASSERT_TRUE(hub->start());

    ConsoleProcess c(x, 64);
    QProcess& console = c.proc;
    const QString& consoleTitle = ConsoleProcess::kTitle;
    ASSERT_TRUE(waitUntil([&] { return x.windowShown(consoleTitle); }, zoltest::kHangLimitMs)) << c.said().toStdString();
    const int before = c.sockets();
    ASSERT_GT(before, 0);

    // "Additional GL Connects" (its box at 5580, 840 twips): 200, typed.
    ASSERT_TRUE(x.click(consoleTitle, QPoint(zol::TwipsToPixels(5580) + 20, zol::TwipsToPixels(840) + 10)));
    ASSERT_TRUE(x.pressKey(consoleTitle, 'a', kControl));
    ASSERT_TRUE(x.typeText(consoleTitle, QStringLiteral("200")));
    ASSERT_TRUE(x.pressKey(consoleTitle, kReturn));

    // F12 connects; the burst stops at the open that the reserve refuses,
    // reported in the trap's dialog and, once answered, its error log.
    ASSERT_TRUE(c.pressUntil(consoleTitle, kF12, 0, [&] { return x.windowShown(kTrapTitle); }))
        << c.said().toStdString();
    EXPECT_GT(c.sockets(), before + 2);  // its own connection and extra ones
    // Continue: the connect ends as usual and the console is connected.
    ASSERT_NO_FATAL_FAILURE(c.continuePastRefusedOpen(server.port));
    EXPECT_TRUE(
        waitUntil([&] { return zoltest::readFile(hub->journal).contains(R"("member":"UpdateSettings")"); }, zoltest::kHangLimitMs))
        << c.said().toStdString();

    // F12 again disconnects: every connection opened is closed.
    EXPECT_TRUE(c.pressUntil(consoleTitle, kF12, 0, [&] { return c.sockets() == before; }))
        << c.sockets() << " sockets, " << before << " before\n"
        << c.said().toStdString();
    EXPECT_EQ(console.state(), QProcess::Running) << c.said().toStdString();
    // One error, reported once.
    EXPECT_EQ(ConsoleProcess::errorLogNames().size(), 1) << c.said().toStdString();

    // SIGTERM closes it down.
    console.terminate();
    EXPECT_TRUE(console.waitForFinished(zoltest::kHangLimitMs)) << c.said().toStdString();
    if (console.state() != QProcess::NotRunning) {
        console.kill();
        console.waitForFinished(5000);
    }
}

// A user's `prlimit --pid` on the running console, its limit a few
// descriptors above those it holds: SY01's open is refused for want of
// descriptors and reported once. After Continue the connect ends at once
// (its settings are stored, nothing waits for a reply that cannot come, no
// time-out ends the program); with the limit raised again the next F12
// connects, and the one after disconnects. The descriptors left free are
// the few the sanitizers' checks need, so this runs in that build too.
TEST_F(EndToEnd, SY01RefusedForWantOfDescriptorsIsReportedOnceAndConnectsOnceSomeAreFree)
{
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AppServer server({}, QStringLiteral("SY01"));
    ASSERT_FALSE(server.port.isEmpty()) << AppServer::log().toStdString();
    hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port, server.module));
    ASSERT_TRUE(hub->start());

    ConsoleProcess c(x);
    const QString& title = ConsoleProcess::kTitle;
    ASSERT_TRUE(waitUntil([&] { return x.windowShown(title); }, zoltest::kHangLimitMs)) << c.said().toStdString();
    const int before = c.sockets();
    const long limit = openFileLimit(c.proc);
    ASSERT_GT(limit, 0);

    // SY01 chosen from the server list (its box at 465, 240 twips, after a
    // caption of 50 pixels), as typed into its list.
    ASSERT_TRUE(x.click(title, QPoint(zol::TwipsToPixels(465) + 50 + 30, zol::TwipsToPixels(240) + 10)));
    ASSERT_TRUE(x.typeKeyAtFocus(QStringLiteral("Down")));
    ASSERT_TRUE(x.typeKeyAtFocus(QStringLiteral("Return")));

    const auto journalCount = [&](const char* member) {
        return int(zoltest::readFile(hub->journal).count(QByteArray(R"("member":")") + member + '"'));
    };
    const auto accepted = [] { return int(AppServer::log().count(QLatin1String("SY01 #"))); };
    ASSERT_TRUE(waitUntil([&] { return c.descriptors() > 0; }));
    ASSERT_TRUE(setOpenFileLimit(c.proc, c.descriptors() + 4));

    // F12: the open is refused, and the trap's dialog says so.
    ASSERT_TRUE(c.pressUntil(title, kF12, 0, [&] { return x.windowShown(kTrapTitle); })) << c.said().toStdString();
    const int updatesBefore = journalCount("UpdateSettings");
    ASSERT_NO_FATAL_FAILURE(c.continuePastRefusedOpen(server.port));
    // The connect ends after Continue: its settings are stored.
    EXPECT_TRUE(waitUntil([&] { return journalCount("UpdateSettings") > updatesBefore; }, zoltest::kHangLimitMs))
        << c.said().toStdString();
    EXPECT_EQ(accepted(), 0) << AppServer::log().toStdString();
    EXPECT_EQ(c.sockets(), before);

    // Descriptors free again: F12 connects.
    ASSERT_TRUE(setOpenFileLimit(c.proc, limit));
    EXPECT_TRUE(c.pressUntil(title, kF12, 0, [&] { return c.sockets() == before + 1 && accepted() > 0; }))
        << c.sockets() << " sockets, " << before << " before\n"
        << c.said().toStdString() << AppServer::log().toStdString();
    EXPECT_TRUE(c.pressUntil(title, kF12, 0, [&] { return c.sockets() == before; })) << c.said().toStdString();
    EXPECT_EQ(c.proc.state(), QProcess::Running) << c.said().toStdString();
    EXPECT_FALSE(x.windowShown(kTrapTitle));
    EXPECT_EQ(ConsoleProcess::errorLogNames().size(), 1) << c.said().toStdString();

    c.proc.terminate();
    EXPECT_TRUE(c.proc.waitForFinished(zoltest::kHangLimitMs)) << c.said().toStdString();
    if (c.proc.state() != QProcess::NotRunning) {
        c.proc.kill();
        c.proc.waitForFinished(5000);
    }
}

// ---- A server that talks without end ----------------------------------------------------------

namespace {

// A GL01 server of the test's own: on every connection the ready reply, the
// connected reply to the session validation, and from then on small status-05
// replies (which the console lists nowhere but in the status window) without
// end, on the latest connection so made. It keeps a few thousand replies
// ahead of what the console has read, as the test allows it, so that what
// is measured is what the console keeps, not what waits in the socket's
// buffers.
class TalkativeServer {
public:
    TalkativeServer()
    {
        m_reply = replyFrame(QStringLiteral("05"), QStringLiteral("01"), QStringLiteral("05"),
                             QStringLiteral("Still working ") + QString(150, QLatin1Char('.')));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString port() const { return QString::number(m_server.serverPort()); }
    // Sends on until `replies` have been sent in all.
    void AllowUpTo(qint64 replies)
    {
        m_allowed = std::max(m_allowed, replies);
        talk();
    }

private:
    void accept()
    {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->write(replyFrame(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"),
                                QStringLiteral("0201ZASGL01   2.01.00       00001LOOPBACK STAND-IN ")));
            // The first bytes the console sends are its session validation;
            // whatever it sends later is read and let go.
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                if (s->property("validated").toBool())
                    return;
                s->setProperty("validated", true);
                s->write(replyFrame(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01"),
                                    QStringLiteral("Connected")));
                m_talking = s;
                talk();
            });
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [this] { talk(); });
        }
    }
    void talk()
    {
        if (!m_talking || m_talking->state() != QAbstractSocket::ConnectedState || m_talking->bytesToWrite() > 0)
            return;
        const qint64 n = std::min<qint64>(m_allowed - m_sent, 1000);
        if (n <= 0)
            return;
        m_talking->write(m_reply.repeated(n));
        m_sent += n;
    }

    QTcpServer m_server;
    QByteArray m_reply;
    QPointer<QTcpSocket> m_talking;
    qint64 m_sent = 0;
    qint64 m_allowed = 0;
};

// The number of the latest line in the status log of the console's run
// (0 while there is none).
qint64 statusLogLines()
{
    const QDir folder(ConsoleProcess::logFolder());
    const QStringList logs = folder.entryList({QStringLiteral("ZOLServerTest_*.log")}, QDir::Files, QDir::Time);
    if (logs.isEmpty())
        return 0;
    QFile log(folder.filePath(logs.first()));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(std::max<qint64>(log.size() - 4096, 0)))
        return 0;
    static const QRegularExpression number(QStringLiteral("<Line>(\\d+)<M>"));
    qint64 latest = 0;
    for (auto it = number.globalMatch(QString::fromLatin1(log.readAll())); it.hasNext();)
        latest = it.next().captured(1).toLongLong();
    return latest;
}

}  // namespace

// Diagnostics on (the logging marker file), GL01 connected to a server that
// answers the handshake and then talks without end: every reply is a status
// line of some 230 characters, shown in the status window and logged. The
// window passes its scrollback of 16,000,000 characters at some 70,000 such
// lines; from then on the console's memory levels off: as many lines again
// add a small part of what as many lines added below the scrollback, where
// every line was kept (some 90 MB for 100,000 lines; more in the sanitizer
// build, whose own allocator also keeps a little more as the lines go).
TEST_F(EndToEnd, WithDiagnosticsOnAServerThatTalksWithoutEndLeavesTheConsolesMemoryLevel)
{
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TalkativeServer server;
    ASSERT_TRUE(server.listen());
    hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port()));
    ASSERT_TRUE(hub->start());
    zoltest::writeFile(ConsoleProcess::logFolder() + QStringLiteral("LOGGINGON.txt"), "on");

    [[maybe_unused]] const zoltest::MemoryMeasured measured{};
    ConsoleProcess c(x);
    ASSERT_TRUE(waitUntil([&] { return x.windowShown(ConsoleProcess::kTitle); }, zoltest::kHangLimitMs))
        << c.said().toStdString();
    // The server keeps a few thousand replies ahead of the lines the console
    // has written.
    const auto readUpTo = [&server](qint64 lines) {
        return [&server, lines] {
            const qint64 read = statusLogLines();
            server.AllowUpTo(read + 6000);
            return read >= lines;
        };
    };
    // F12 connects.
    ASSERT_TRUE(c.pressUntil(ConsoleProcess::kTitle, kF12, 0, readUpTo(1000))) << c.said().toStdString();

    // The lines come at their own pace (a few thousand a second in the
    // sanitizer build): all of them within a limit that keeps the test
    // inside CTest's.
    const QDeadlineTimer deadline(150'000);
    const auto residentAfter = [&](qint64 lines) {
        EXPECT_TRUE(waitUntil(readUpTo(lines), int(std::max<qint64>(deadline.remainingTime(), 1))))
            << statusLogLines() << " lines\n"
            << c.said().toStdString();
        return zoltest::memoryOf(c.proc.processId(), "VmRSS:");
    };
    const qint64 first = residentAfter(20'000);
    const qint64 below = residentAfter(60'000);
    const qint64 passed = residentAfter(80'000);
    const qint64 again = residentAfter(160'000);
    const auto mib = [](qint64 bytes) { return std::to_string(bytes >> 20) + " MiB"; };
    const std::string figures = mib(first) + " at 20,000 lines, " + mib(below) + " at 60,000, " + mib(passed) +
                                " at 80,000, " + mib(again) + " at 160,000";
    // Below the scrollback the window grows with its lines, or this measure
    // would say nothing; past it, 80,000 lines add less than a third of what
    // twice the 40,000 lines below it added.
    ASSERT_GT(below - first, qint64(20) << 20) << figures;
    EXPECT_LT(again - passed, 2 * (below - first) / 3) << figures;
    EXPECT_EQ(c.proc.state(), QProcess::Running) << c.said().toStdString();
    c.proc.kill();
    c.proc.waitForFinished(5000);
}
