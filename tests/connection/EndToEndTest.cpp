// The connection classes with the real socket manager against the
// application-server stand-in, started from the build tree on free ports.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include "support/ZiveVizuFakes.h"
#include "Fakes.h"
#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/ConnectionObjects.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "support/AppServerProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

using conntest::FakeConsole;
using zoltest::waitUntil;

namespace {

const char* kScript = R"({
  "rules": [
    { "match": { "cmd": "03" }, "replies": [ { "data": { "recSize": 5, "records": ["a", "bb", "ccccccc"],
                                                         "perReply": 2, "start": "Start of data", "closing": "done" } } ] },
    { "match": { "cmd": "13", "status": "06" }, "replies": [ { "chain": [
        { "status": "06", "text": "part 1" }, { "status": "06", "text": "part 2" },
        { "status": "03", "text": "last" } ] } ] },
    { "match": { "cmd": "02" }, "replies": [ { "stress": true } ] }
  ],
  "default": [ { "status": "00", "text": "plain answer" } ]
})";

// zolappserver serving GL01 and MM01 for the session of the tests.
class AppServer {
public:
    // Writes the session configuration and the script under the temp root and starts the server
    // for both modules. With "--port 0" no port is fixed here, so the tests read each module's
    // port from ports after start. The 2 given to start matches the two "--module" entries, and
    // the first test checks that ports holds two entries.
    AppServer()
    {
        const QString root = zoltest::tempRoot();
        const QByteArray config = QJsonDocument(conntest::sessionConfig()).toJson();
        const QStringList args{"--config", zoltest::writeFile(root + "/config.json", config),
                               "--script", zoltest::writeFile(root + "/script.json", QByteArray(kScript)),
                               "--module", "GL01", "--module", "MM01", "--port", "0", "--log", logPath(),
                               "--hub-state", root + "/state.json"};
        server.start(args, 2);
    }
    // Static, so a failed wait can print the server's log from inside the fixture without an
    // AppServer at hand.
    static QString logPath() { return zoltest::tempRoot() + QStringLiteral("/zolappserver.log"); }
    static QString log() { return QString::fromUtf8(zoltest::readFile(logPath())); }

    zoltest::AppServerProcess server;
    // An alias of the process's port map, keyed by module name, as in server.ports["GL01"].
    QMap<QString, QString>& ports = server.ports;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the default locale so that any text the code formats from numbers does not vary
        // with the machine the tests run on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        modZiveVizu::scriptErrorReports();
        // The fixture keeps a raw pointer to the console while the seam owns it, so console stays
        // usable for as long as the seam holds it.
        auto c = std::make_unique<FakeConsole>();
        console = c.get();
        connection::consoleSeam.set(std::move(c));
        // The flags are program-wide: a test starts with every module
        // disconnected, whatever ran before it in this process.
        for (const ModuleFacts& m : ServerModules())
            SetConnected(m.id, false);
        // execute waits on booResultsDone and connect waits on booReceivedReady, so these flags
        // start false for every test.
        libMain::booCanExecute = DevLib::booReceivedReady = libMain::booResultsDone = false;
        // Held so the session's fake hub link lives as long as the test does.
        hub = conntest::openSession();
        // ServerCommand(index) answers from this map, and execute copies indexes 0 to 4 into the
        // header. The log check later finds app="GL" mod="GLMOD" task="TASK" taken from here.
        console->fields = {{0, "GL"}, {1, "GLMOD"}, {2, "TASK"}, {3, "DB"}, {4, "RN"}, {5, "13"}, {6, "01"}};
    }
    // The connections are globals, so resetting them here keeps one test's sockets from reaching
    // the next.
    void TearDown() override
    {
        libMain::gSocketGL01.reset();
        libMain::gSocketMM01.reset();
        libMain::gSessionClient.reset();
    }

    // As the console connects a module: server, port, open, wait for the handshake.
    template <class T>
    std::shared_ptr<T> connect(const QString& port)
    {
        auto o = std::make_shared<T>();
        o->server(QStringLiteral("127.0.0.1"));
        o->port(port);
        // Cleared before the open so the wait below can only be ended by this connection's
        // handshake and not by an earlier one.
        DevLib::booReceivedReady = false;
        o->MakeConnection();
        // EXPECT rather than ASSERT, so the object is still returned and stored, and TearDown can
        // release it; on failure the server's log is printed.
        EXPECT_TRUE(waitUntil([] { return DevLib::booReceivedReady; }, zoltest::kHangLimitMs))
            << AppServer::log().toStdString();
        return o;
    }
    // As the console executes a command: the header on the object's socket
    // manager, sent on its handle, then a wait for the reply-done flag.
    void execute(CSocketMgr& o, const QString& cmd, const QString& status, const QString& encrypt)
    {
        // Fills every header field the console would fill, so no value is left over from the
        // handshake or from an earlier command on the same manager.
        zol::ZOLSocketManager& m = *o.SocketMgr();
        m.Task_App(console->fields[0]);
        m.Task_Module(console->fields[1]);
        m.Task_Task(console->fields[2]);
        m.Database(console->fields[3]);
        m.RecName(console->fields[4]);
        m.cmd(cmd);
        m.OptionIn(QStringLiteral("01"));
        m.status(status);
        m.Encrypt(encrypt);
        m.Message(QString());
        m.RecSize(QStringLiteral("0000"));
        m.NumRecs(QStringLiteral("00000000"));
        // The results, the raw text (one blank, as the console sets it) and the done flag are
        // reset before sending, so each check sees only this command's replies.
        console->results.clear();
        console->raw = QStringLiteral(" ");
        libMain::booResultsDone = false;
        m.Send_To_Server(QString::number(o.Handle()));
    }

    FakeConsole* console = nullptr;
    std::shared_ptr<zol::hub::FakeHubLink> hub;
};

}  // namespace

TEST_F(EndToEnd, HandshakeThenDataSetContinuationChainAndStressReply)
{
    AppServer server;
    ASSERT_EQ(server.ports.size(), 2);
    // Stored in the global rather than a local, because the connection code and TearDown work
    // through libMain::gSocketGL01.
    libMain::gSocketGL01 = connect<CSocketGL01>(server.ports["GL01"]);
    CSocketGL01& gl = *libMain::gSocketGL01;
    EXPECT_TRUE(libMain::booGL01Connected && libMain::booCanExecute && gl.ReceivedReady());
    EXPECT_EQ(DevLib::SERVER_VERSION, QStringLiteral("201"));
    EXPECT_TRUE(DevLib::SERVER_INFO.startsWith(QLatin1String("ZASGL01   2.01.00"))) << DevLib::SERVER_INFO.toStdString();
    // The handshake alone yields exactly one result line, the server's status line.
    ASSERT_EQ(console->results.size(), 1);
    EXPECT_TRUE(console->results[0].startsWith(QLatin1String("Server Status01 time>")));

    // A data set: start, two data replies, closing.
    execute(gl, "03", "00", "Y");
    ASSERT_TRUE(waitUntil([] { return libMain::booResultsDone; }, zoltest::kHangLimitMs))
        << AppServer::log().toStdString();
    EXPECT_EQ(console->results,
              (QStringList{"Server Status: 01 - start retrieving data\r\n",
                           "Server Status: 02 - retrieving data, Record Size: 5, Num of Rec: 2",
                           "Server Response 1>a    <", "Server Response 2>bb   <",
                           "Server Status: 02 - retrieving data, Record Size: 5, Num of Rec: 1",
                           "Server Response 1>ccccc<", "Server Status: 03 ->done<"}));
    // The raw text starts with execute's blank, and each record follows a CRLF, padded or cut to
    // the record size of 5.
    EXPECT_EQ(console->raw, QStringLiteral(" \r\na    \r\nbb   \r\nccccc"));
    EXPECT_TRUE(console->saveRawEnabled);

    // "Ignore status, send 06 until no more": each status-06 reply asks for
    // the rest on the same connection, until the server answers otherwise.
    console->untilDone = true;
    console->show06 = 1;
    execute(gl, "13", "06", "N");
    // The chain does not set a done flag that the test waits on, so the wait is for three result
    // lines: two status-06 parts and the closing 03.
    ASSERT_TRUE(waitUntil([&] { return console->results.size() == 3; }, zoltest::kHangLimitMs))
        << AppServer::log().toStdString();
    EXPECT_EQ(console->results,
              (QStringList{"Server Status: 06 - part 1", "Server Status: 06 - part 2", "Server Status: 03 ->last<"}));

    // A stress reply on the console's own connection.
    console->untilDone = false;
    // Set before sending. The stress reply is handled through the console's ConnectSucceed and
    // RequestProcessed with index 0, and the wait ends once ProcessingCMD goes false.
    gl.ProcessingCMD(true);
    execute(gl, "02", "00", "X");
    ASSERT_TRUE(waitUntil([&] { return !gl.ProcessingCMD(); }, zoltest::kHangLimitMs));
    EXPECT_EQ(console->stressCalls, (QStringList{"ConnectSucceed 0", "RequestProcessed 0"}));
    EXPECT_TRUE(console->results.isEmpty());

    // The server saw the validation, then every later frame sealed with the
    // session's sentinels and, where marked, its tag.
    const QString log = AppServer::log();
    EXPECT_TRUE(log.contains(QLatin1String("validation accepted for session 1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("refused"))) << log.toStdString();
    // The first frame after connecting carries cmd 01 with enc N and the header fields from
    // console->fields.
    EXPECT_TRUE(log.contains(QLatin1String("recv cmd=\"01\" opt=\"01\" st=\"00\" enc=\"N\" app=\"GL\" mod=\"GLMOD\" "
                                           "task=\"TASK\"")));
    EXPECT_TRUE(log.contains(QLatin1String("recv cmd=\"03\"")));
    // Exactly two cmd-13 status-06 frames with enc="Y" and an 8-character message are wrapped and
    // tagged.
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("recv cmd=\"13\" opt=\"01\" st=\"06\" enc=\"Y\" "
                                                          ".* msglen=8 wrapped=yes tagged=yes"))),
              2);
    // The middle 2 is the pair of 13 frames counted above; the total counts every frame marked
    // wrapped and tagged, whatever its command.
    EXPECT_EQ(log.count(QLatin1String("wrapped=yes tagged=yes")), 1 + 2 + 1);
    EXPECT_TRUE(modZiveVizu::scriptErrorReports().shown.isEmpty());
}

TEST_F(EndToEnd, PlainCopyValidatesWithTheSessionIdentifierAloneAndShowsCommand02AsResults)
{
    AppServer server;
    // Only MM01 is connected here; SetUp cleared every module's flag, so GL01 stays false.
    libMain::gSocketMM01 = connect<CSocketMM01>(server.ports["MM01"]);
    EXPECT_TRUE(libMain::booMM01Connected);
    EXPECT_FALSE(libMain::booGL01Connected);

    execute(*libMain::gSocketMM01, "02", "00", "N");
    ASSERT_TRUE(waitUntil([] { return libMain::booResultsDone; }, zoltest::kHangLimitMs))
        << AppServer::log().toStdString();
    // On this module, command 02 shows up as a status line and a response line in the results.
    EXPECT_EQ(console->results, (QStringList{"Server Status: 00", "Server Response: Processed"}));
    // This differs from the first test, where ProcessingCMD was set before command 02 on GL01.
    EXPECT_TRUE(console->stressCalls.isEmpty());
}
