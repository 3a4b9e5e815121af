// The console's main job end to end: the window in this process, driven
// through its controls, against real zolhub and zolappserver processes.
// Message boxes are answered through the dialog seam.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "CommandWorkSupport.h"
#include "console/ConsoleWork.h"
#include "console/Connections.h"
#include "console/ModuleTable.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "platform/runtime/AppInfo.h"
#include "platform/runtime/Paths.h"
#include "protocol/HubLink.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/Seams.h"
#include "platform/controls/ZOLControls.h"
#include "session/ZOLClass.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "app/Startup.h"
#include "shell/libMain.h"
#include "shell/ShellLinks.h"
#include "shell/modZOLEXERequired.h"
#include "support/HubProcess.h"
#include "support/AppServerProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

using zoltest::waitUntil;

namespace {

const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

// The session of the tests with fixed keys and sentinels, so that the
// application server knows them without the session server's state file.
QJsonObject sessionConfig(const QString& gl01Port)
{
    QJsonObject config = zoltest::fixedKeySessionConfig();
    QJsonArray servers = config[QStringLiteral("servers")].toArray();
    for (int i = 0; i < servers.size(); ++i) {
        QJsonObject entry = servers[i].toObject();
        if (entry[QStringLiteral("name")].toString() == QLatin1String("GL01") && !gl01Port.isEmpty())
            entry[QStringLiteral("port")] = gl01Port.toInt();
        servers[i] = entry;
    }
    config[QStringLiteral("servers")] = servers;
    return config;
}

// zolappserver serving GL01 on a free port, with the demo script or one of
// the test's.
class AppServer {
public:
    explicit AppServer(const QStringList& extra = {})
    {
        const QString root = zoltest::tempRoot();
        const QByteArray config = QJsonDocument(sessionConfig({})).toJson();
        QStringList args{"--config", zoltest::writeFile(root + "/appserver.json", config), "--module", "GL01",
                         "--port", "0", "--log", logPath(), "--hub-state", root + "/no-state.json"};
        server.start(args + extra, 1);
        port = server.ports.value(QStringLiteral("GL01"));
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

    zoltest::AppServerProcess server;
    QString port;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zol::App::SetPath(zoltest::makeDir(QStringLiteral("program")));
        reports = &modZiveVizu::scriptErrorReports();
        end.install();
        zol::hub::SetLinkFactory(nullptr);
    }
    void TearDown() override
    {
        console::SetConsoleWork(nullptr);
        MFProxyLinks::gDoneGettingSettings = nullptr;
        libMain::gSocketGL01.reset();
        libMain::gMF.reset();
        libMain::gSessionClient.reset();
        zol::setEndProgramHook(nullptr);
        zol::setClock(nullptr);
    }

    // The session server with GL01 at the application server's port, the
    // session opened and the console shown as start-up shows it.
    frmMain& start(AppServer& server)
    {
        EXPECT_FALSE(server.port.isEmpty()) << AppServer::log().toStdString();
        hub = std::make_unique<zoltest::Hub>(sessionConfig(server.port));
        EXPECT_TRUE(hub->start());
        const QString command = QStringLiteral("SID=") + kSid;
        zol::App::SetCommand(command);
        zol::KernelApp().CommandLine.Init({}, command, 0);
        libMain::gSessionClient = std::make_shared<ZOLClass>();
        EXPECT_TRUE(libMain::gSessionClient->ZOLHUBSession());
        libMain::gSessionClient->ZOLOpenHUB();
        libMain::gMF = std::make_shared<MFProxy>();
        int finishes = 0;
        MFProxyLinks::gDoneGettingSettings = [&finishes] {
            zol::Forms::Instance<frmMain>().FinishSetup();
            ++finishes;
        };
        libMain::GetSettings();
        EXPECT_TRUE(waitUntil([&] { return finishes > 0; }, 10000));
        MFProxyLinks::gDoneGettingSettings = [] { zol::Forms::Instance<frmMain>().FinishSetup(); };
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

TEST_F(EndToEnd, ASavedMessageComesBackWholeAfterARestartAndClearMessagesEmptiesTheStore)
{
    AppServer server;
    frmMain& w = start(server);
    QString message;
    for (int i = 0; i < 300; ++i)
        message += QChar(u'A' + i % 26);
    message += QStringLiteral(" end");
    w.SetMessageText(message);
    zoltest::dialogs().setNextText(QStringLiteral("Greeting"));
    w.Command5_Click();  // the button is disabled in the window's design
    EXPECT_EQ(w.zcMessage->List(1), QStringLiteral("Greeting"));
    w.setProperty("firstRun", true);
    w.close();  // the user closes the console: the history is saved
    ASSERT_EQ(end.calls, 1);

    // The process would end here. In this one the ended close-down left the
    // windows loaded: they go now, without a second close-down.
    modZOLEXERequired::SetCloseDownRoutine([] {});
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
    MFProxyLinks::gDoneGettingSettings = [&finishes] {
        zol::Forms::Instance<frmMain>().FinishSetup();
        ++finishes;
    };
    again.Command2->click();
    ASSERT_TRUE(waitUntil([&] { return finishes > 0; }, 10000));
    EXPECT_EQ(again.zcMessage->ListCount(), 0);
    const QByteArray store =
        zoltest::readFile(zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json"));
    EXPECT_TRUE(store.contains("CONNECTTWICE")) << store.toStdString();  // "GENERAL" is kept
    EXPECT_FALSE(store.contains("MESSAGES")) << store.toStdString();
    EXPECT_TRUE(reports->shown.isEmpty());
}
