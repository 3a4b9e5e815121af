// The application-server stand-in as a real process on loopback, driven
// through the socket manager the console uses.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <csignal>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include "platform/appserver/TcpSocketManager.h"
#include "protocol/WireCodec.h"
#include "support/AppServerProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using zoltest::settle;
using zoltest::waitUntil;

namespace {

// kSid has fixed keys and sentinels in the configuration. kSidGenerated has "generate" for all
// four, and the tests show it validates only once the hub state holds it, and is answered 03
// before that.
const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");
const QString kSidGenerated = QStringLiteral("DEMO0002SESSION0000000000000000002");

QJsonObject session(const QString& id, const QString& k1, const QString& k2, const QString& b, const QString& e)
{
    return {{"strSessionID", id}, {"strKeyString1", k1}, {"strKeyString2", k2}, {"strBeginSentinel", b},
            {"strEndSentinel", e}};
}

// Writes both sessions and two servers, GL01 with app, module and address and SY01 with only a
// name and port, and returns the path. StandIn passes --port 0, and tests read the actual ports
// from process.ports rather than 29432 and 29433.
QString writeConfig()
{
    const QJsonObject root{
        {"sessions", QJsonArray{session(kSid, "key-one", "key-two", "<<B>>", "<<E>>"),
                                session(kSidGenerated, "generate", "generate", "generate", "generate")}},
        {"servers", QJsonArray{QJsonObject{{"name", "GL01"}, {"app", "ZFINANCE"}, {"module", "VAVOZO"},
                                           {"address", "127.0.0.1"}, {"port", 29432}},
                               QJsonObject{{"name", "SY01"}, {"port", 29433}}}}};
    return zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/config.json"), QJsonDocument(root).toJson());
}

// The stand-in, started from the build tree on free ports.
class StandIn {
public:
    explicit StandIn(const QString& scriptJson = {}, const QStringList& extra = {}, qint64 fileSizeLimit = 0)
    {
        QStringList args{QStringLiteral("--config"), writeConfig(), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--log"), logPath(), QStringLiteral("--hub-state"), statePath()};
        if (!scriptJson.isEmpty())
            args << QStringLiteral("--script")
                 << zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/script.json"), scriptJson.toUtf8());
        process.start(args + extra, 2, fileSizeLimit);
    }
    // Fixed paths in the temp root, so a test can pre-write the hub state before starting a server
    // and read the log after it.
    static QString logPath() { return zoltest::tempRoot() + QStringLiteral("/zolappserver.log"); }
    static QString statePath() { return zoltest::tempRoot() + QStringLiteral("/state.json"); }

    zoltest::AppServerProcess process;
    // A reference into process.ports, mapping a server name such as GL01 to its port as text,
    // which open and toUShort take as given.
    QMap<QString, QString>& ports = process.ports;
};

// One thing the console saw: a decoded command with its header and message, or, with error set, a
// socket error number with its text.
struct Event {
    udtMessageHeader mh;
    QString text;
    bool error = false;
    qint32 number = 0;
};

// The console's side of one connection, through the socket manager.
struct Console {
    // The handlers stay connected for the Console's lifetime, and each event goes into got in
    // arrival order.
    Console()
    {
        // Each decoded command is recorded and acknowledged at once with CommandDone(true).
        QObject::connect(&m, &ZOLSocketManager::ProcessCmd, [this](const udtMessageHeader& mh, const QString& s) {
            got.push_back({mh, s});
            m.CommandDone(true);
        });
        // Errors go into the same list with an empty header, so the order of replies and errors
        // can be checked by index.
        QObject::connect(&m, &ZOLSocketManager::ErrorInfo,
                         [this](qint32 n, const QString& s) { got.push_back({{}, s, true, n}); });
    }
    void open(const QString& port)
    {
        // OpenConnection returns a number; it is kept as text because AddConnection, SetSentinels
        // and Send_To_Server take the handle as a string.
        handle = QString::number(m.OpenConnection(QStringLiteral("127.0.0.1"), port));
        m.AddConnection(handle, QStringLiteral("127.0.0.1"), port);
    }
    // Waits for the count of events; returns the last.
    const Event& next(size_t count, int limitMs = zoltest::kHangLimitMs)
    {
        // count is 1-based. On a timeout the expectation fails but the test goes on, so a static
        // empty Event is returned instead of reading past the end of got.
        EXPECT_TRUE(waitUntil([&] { return got.size() >= count; }, limitMs)) << "waiting for event " << count;
        static const Event none;
        return got.size() >= count ? got[count - 1] : none;
    }
    void send(const QString& cmd, const QString& status, const QString& encrypt, const QString& message,
              const QString& option = QStringLiteral("01"))
    {
        // Each send fills the whole header before Send_To_Server. App, module and task are fixed,
        // and the module GLMOD is checked later in a reply's header. The option is 01 unless
        // given.
        m.Task_App(QStringLiteral("GL"));
        m.Task_Module(QStringLiteral("GLMOD"));
        m.Task_Task(QStringLiteral("TASK"));
        m.cmd(cmd);
        m.OptionIn(option);
        m.status(status);
        m.Encrypt(encrypt);
        m.Message(message);
        m.Send_To_Server(handle);
    }
    // Validation is command 01, unencrypted, with the session ID and servertest padded with blanks
    // to 500 characters. The refusal cases show a shorter message is answered 02.
    void validate(const QString& sid = kSid) { send("01", "00", "N", (sid + "servertest").leftJustified(500)); }
    // Ready reply, validation, connected reply, keys and sentinels.
    void connect(const QString& port, const QString& sid = kSid, const QString& k1 = "key-one",
                 const QString& k2 = "key-two", const QString& b = "<<B>>", const QString& e = "<<E>>")
    {
        // Event 1 must be the ready reply with 00 and event 2 the validation's answer with 01.
        // Keys and sentinels are set only after that, so the validation itself goes out unsealed.
        open(port);
        EXPECT_EQ(next(1).mh.strStatus, QStringLiteral("00"));
        validate(sid);
        EXPECT_EQ(next(2).mh.strStatus, QStringLiteral("01")) << next(2).text.toStdString();
        m.SetKeys(k1, k2);
        m.SetSentinels(handle, b, e);
    }

    // One manager per Console, so each Console is a separate connection with its own keys and
    // sentinels.
    TcpSocketManager m;
    QString handle;
    std::vector<Event> got;
};

// Rules match on cmd, and for 13 on the status too. The replies are a plain answer, a data set, a
// failure, a 06 chain, the stress command, a delayed reply, silence and a close. Any unmatched
// command gets the default.
const char* kScript = R"({
  "rules": [
    { "match": { "cmd": "10" }, "replies": [ { "status": "00", "text": "plain answer" } ] },
    { "match": { "cmd": "11" }, "replies": [ { "data": { "recSize": 5, "records": ["a", "bb", "ccccccc"],
                                                         "perReply": 2, "closing": "done" } } ] },
    { "match": { "cmd": "12" }, "replies": [ { "status": "04", "text": "scripted failure" } ] },
    { "match": { "cmd": "13", "status": "06" }, "replies": [ { "chain": [
        { "status": "06", "text": "part 1" }, { "status": "06", "text": "part 2" },
        { "status": "03", "text": "last" } ] } ] },
    { "match": { "cmd": "02" }, "replies": [ { "stress": true } ] },
    { "match": { "cmd": "14" }, "replies": [ { "status": "00", "text": "late", "delayMs": 150 } ] },
    { "match": { "cmd": "15" }, "replies": [ { "silence": true } ] },
    { "match": { "cmd": "16" }, "replies": [ { "close": true } ] }
  ],
  "default": [ { "status": "00", "text": "default answer" } ]
})";

}  // namespace

// One connection walks the whole script in order. Each event index below counts all the events
// before it, so inserting a step shifts every later index.
TEST(AppServer, HandshakeThenEveryKindOfScriptedAnswer)
{
    StandIn server(QString::fromLatin1(kScript));
    // Both configured servers must be listening before anything is sent.
    ASSERT_EQ(server.ports.size(), 2);
    Console c;
    c.open(server.ports[QStringLiteral("GL01")]);

    const Event& ready = c.next(1);
    EXPECT_EQ(ready.mh.strCmd, QStringLiteral("01"));
    EXPECT_EQ(ready.mh.strOpt, QStringLiteral("01"));
    EXPECT_EQ(ready.mh.strStatus, QStringLiteral("00"));
    // The ready text is the prefix 0201 and 47 characters of server information. Offsets into info
    // count from after the prefix; the name field, a version at 10 and a positive number at 24 are
    // checked.
    ASSERT_EQ(ready.text.size(), 51);
    EXPECT_TRUE(ready.text.startsWith(QLatin1String("0201")));
    const QString info = ready.text.mid(4);
    EXPECT_EQ(info.mid(0, 8), QStringLiteral("ZASGL01 "));
    EXPECT_EQ(info.mid(10, 7), QStringLiteral("2.01.00"));
    EXPECT_TRUE(info.mid(24, 5).toInt() > 0) << info.toStdString();

    c.validate();
    EXPECT_EQ(c.next(2).mh.strStatus, QStringLiteral("01"));
    c.m.SetKeys(QStringLiteral("key-one"), QStringLiteral("key-two"));
    c.m.SetSentinels(c.handle, QStringLiteral("<<B>>"), QStringLiteral("<<E>>"));

    c.send("10", "00", "Y", "hello");
    EXPECT_EQ(c.next(3).text, QStringLiteral("plain answer"));
    EXPECT_EQ(c.got[2].mh.strCmd, QStringLiteral("10"));
    EXPECT_EQ(c.got[2].mh.strTaskModule, QStringLiteral("GLMOD"));

    // Command 99 matches no rule, so the default reply answers it.
    c.send("99", "00", "N", "anything");
    EXPECT_EQ(c.next(4).text, QStringLiteral("default answer"));

    // A data set: start, records cut to the record size in replies of two, closing.
    c.send("11", "00", "Y", "");
    // Command 11 yields events 5 to 8: start with 01, two data replies with 02, and the closing
    // with 03. Each record is padded or cut to recSize 5. Per reply of two, "a" and "bb" become "a
    // bb   "; "ccccccc" is cut to "ccccc", alone in the second.
    c.next(8);
    EXPECT_EQ(c.got[4].mh.strStatus, QStringLiteral("01"));
    EXPECT_EQ(c.got[5].mh.strStatus, QStringLiteral("02"));
    EXPECT_EQ(c.got[5].mh.strRecSize, QStringLiteral("5"));
    EXPECT_EQ(c.got[5].mh.strNumRecs, QStringLiteral("2"));
    EXPECT_EQ(c.got[5].text, QStringLiteral("a    bb   "));
    EXPECT_EQ(c.got[6].mh.strNumRecs, QStringLiteral("1"));
    EXPECT_EQ(c.got[6].text, QStringLiteral("ccccc"));
    EXPECT_EQ(c.got[7].mh.strStatus, QStringLiteral("03"));
    EXPECT_EQ(c.got[7].text, QStringLiteral("done"));

    c.send("12", "00", "Y", "");
    EXPECT_EQ(c.next(9).mh.strStatus, QStringLiteral("04"));
    EXPECT_EQ(c.got[8].text, QStringLiteral("scripted failure"));

    // An 06 chain: one part now, the next on each "Continue".
    c.send("13", "06", "Y", "first");
    // The first 06 frame starts the chain; the later ones carry Continue as their message, and
    // once the 03 part is sent the chain is used up.
    EXPECT_EQ(c.next(10).text, QStringLiteral("part 1"));
    c.send("13", "06", "Y", "Continue");
    EXPECT_EQ(c.next(11).text, QStringLiteral("part 2"));
    c.send("13", "06", "Y", "Continue");
    EXPECT_EQ(c.next(12).mh.strStatus, QStringLiteral("03"));
    c.send("13", "06", "Y", "Continue");
    EXPECT_EQ(c.next(13).mh.strStatus, QStringLiteral("04"));  // nothing left to continue

    // The stress command with its 7822-character message.
    const QString stress = QStringLiteral("the info") + QString(7800, 'X') + QStringLiteral("end of message");
    // Record size and count are set on the manager only here; send does not touch them.
    c.m.RecSize(QStringLiteral("0001"));
    c.m.NumRecs(QStringLiteral("0001"));
    c.send("02", "00", "X", stress);
    const Event& s = c.next(14);
    EXPECT_EQ(s.mh.strCmd, QStringLiteral("02"));
    EXPECT_EQ(s.mh.strStatus, QStringLiteral("00"));
    EXPECT_EQ(s.mh.strRecName.size(), 12);
    EXPECT_GE(s.mh.strRecName.toLongLong(), 7822);
    EXPECT_EQ(s.mh.strTransCount, QStringLiteral("9"));

    // A delayed reply, then silence, then a scripted close.
    QElapsedTimer t;
    t.start();
    c.send("14", "00", "Y", "");
    EXPECT_EQ(c.next(15).text, QStringLiteral("late"));
    // 140 leaves 10 ms of slack under the scripted 150.
    EXPECT_GE(t.elapsed(), 140);
    c.send("15", "00", "Y", "");
    // Silence gives no event to wait for, so the test waits 100 ms and checks that the count
    // stayed at 15.
    settle(100);
    EXPECT_EQ(c.got.size(), 15u);
    c.send("16", "00", "Y", "");
    // The scripted close reaches the console as an error event with PeerClosed, not as a reply.
    EXPECT_TRUE(c.next(16).error);
    EXPECT_EQ(c.got[15].number, sockerr::PeerClosed);
}

TEST(AppServer, RefusesABadValidationWithTheRightStatusAndCloses)
{
    struct Case {
        const char* name;
        QString cmd, encrypt, message, status, text;
    } cases[] = {
        {"unknown session", "01", "N", QStringLiteral("NOSUCHSESSION servertest").leftJustified(500), "02",
         "Session not recognised"},
        {"sealed letter", "01", "Y", (kSid + "servertest").leftJustified(500), "02", "Encrypt N"},
        {"short message", "01", "N", kSid + "servertest", "02", "must be 500 characters"},
        {"not a validation", "03", "N", (kSid + "servertest").leftJustified(500), "02", "validation expected"},
        {"keys not generated yet", "01", "N", (kSidGenerated + "servertest").leftJustified(500), "03",
         "not available"},
    };
    StandIn server;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Console c;
        c.open(server.ports[QStringLiteral("GL01")]);
        c.next(1);
        c.send(k.cmd, "00", k.encrypt, k.message);
        const Event& r = c.next(2);
        EXPECT_EQ(r.mh.strCmd, QStringLiteral("01"));
        EXPECT_EQ(r.mh.strStatus, k.status);
        EXPECT_TRUE(r.text.contains(k.text)) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(kSid));
        EXPECT_TRUE(c.next(3).error);
        EXPECT_EQ(c.got[2].number, sockerr::PeerClosed);
    }
}

TEST(AppServer, ABadTagOrBadSentinelsAreAnsweredWithStatus04AndTheConnectionGoesOn)
{
    StandIn server;
    Console c;
    c.connect(server.ports[QStringLiteral("GL01")]);
    // n counts the events in got; the two from the handshake are already there.
    size_t n = 2;
    // Sends one sealed command and expects a 04 refusal naming the fault, without the begin
    // sentinel's text in the reply.
    auto expectRefused = [&](const char* fault) {
        c.send("10", "00", "Y", "pay");
        const Event& r = c.next(++n);
        EXPECT_EQ(r.mh.strStatus, QStringLiteral("04"));
        EXPECT_TRUE(r.text.contains(QLatin1String(fault))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QLatin1String("<<B>>")));
    };
    // A wrong second key makes the tag fail; with the key restored, a wrong end sentinel fails the
    // sentinel check instead.
    c.m.SetKeys(QStringLiteral("key-one"), QStringLiteral("wrong"));
    expectRefused("Bad tag: the tag does not verify");
    c.m.SetKeys(QStringLiteral("key-one"), QStringLiteral("key-two"));
    c.m.SetSentinels(c.handle, QStringLiteral("<<B>>"), QStringLiteral("<<X>>"));
    expectRefused("Bad sentinels");

    // With both restored the same command is served with 00, so the 04 refusals left the
    // connection open.
    c.m.SetSentinels(c.handle, QStringLiteral("<<B>>"), QStringLiteral("<<E>>"));
    c.send("10", "00", "Y", "pay");
    EXPECT_EQ(c.next(++n).mh.strStatus, QStringLiteral("00"));

    // A connection that never set its sentinels, and one whose "Y" frame has
    // no tag because its keys were never set.
    Console unwrapped;
    unwrapped.open(server.ports[QStringLiteral("GL01")]);
    unwrapped.next(1);
    unwrapped.validate();
    unwrapped.next(2);
    // An unsealed frame after validation is refused, and event 4 follows on the same link, so this
    // refusal keeps it open as well.
    unwrapped.send("10", "00", "N", "x");
    EXPECT_TRUE(unwrapped.next(3).text.contains(QLatin1String("not wrapped")));
    unwrapped.m.SetSentinels(unwrapped.handle, QStringLiteral("<<B>>"), QStringLiteral("<<E>>"));
    unwrapped.send("10", "00", "Y", "x");
    EXPECT_TRUE(unwrapped.next(4).text.contains(QLatin1String("carries no tag")));
}

TEST(AppServer, SY01ConnectsWithoutValidationAndTakesKeysFromTheHubState)
{
    zoltest::writeFile(StandIn::statePath(),
                       QJsonDocument(QJsonObject{{"sessions", QJsonArray{session(kSidGenerated, "g1", "g2", "{B", "E}")}}})
                           .toJson());
    StandIn server;
    Console sy;
    // SY01 skips the validation exchange; keys and sentinels come straight from the hub state.
    sy.open(server.ports[QStringLiteral("SY01")]);
    EXPECT_EQ(sy.next(1).mh.strStatus, QStringLiteral("00"));
    EXPECT_EQ(sy.next(2).mh.strStatus, QStringLiteral("01"));  // connected, nothing sent
    sy.m.SetKeys(QStringLiteral("g1"), QStringLiteral("g2"));
    sy.m.SetSentinels(sy.handle, QStringLiteral("{B"), QStringLiteral("E}"));
    sy.send("10", "00", "Y", "x");
    EXPECT_EQ(sy.next(3).mh.strStatus, QStringLiteral("00")) << sy.got[2].text.toStdString();

    // The generated session validates on GL01 too, now that the state has it.
    Console gl;
    // With the state present, kSidGenerated is answered 01 on GL01 instead of 03.
    gl.connect(server.ports[QStringLiteral("GL01")], kSidGenerated, "g1", "g2", "{B", "E}");
    gl.send("10", "00", "X", "x");
    EXPECT_EQ(gl.next(3).mh.strStatus, QStringLiteral("00"));
}

TEST(AppServer, ClosesAfterTheScriptedNumberOfFrames)
{
    StandIn server(QStringLiteral(R"({"closeAfterFrames": 2, "default": [{"status": "00", "text": "ok"}]})"));
    Console c;
    c.connect(server.ports[QStringLiteral("GL01")]);
    c.send("10", "00", "Y", "x");
    EXPECT_EQ(c.next(3).text, QStringLiteral("ok"));
    EXPECT_TRUE(c.next(4).error);
    EXPECT_EQ(c.got[3].number, sockerr::PeerClosed);
}

TEST(AppServer, AMalformedFrameGetsStatus04ThenTheConnectionCloses)
{
    StandIn server;
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), server.ports[QStringLiteral("GL01")].toUShort());
    ASSERT_TRUE(raw.waitForConnected(5000));
    wire::FrameReader reader;
    std::vector<wire::Frame> frames;
    QObject::connect(&raw, &QTcpSocket::readyRead, [&] {
        reader.feed(raw.readAll());
        while (reader.hasFrame())
            frames.push_back(reader.takeFrame());
    });
    // The ready reply comes first; the HTTP request written after it is not a frame.
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 1; }));  // the ready reply
    raw.write("POST / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
    // One more frame arrived before the close. Field 7 holds its status, and its last field names
    // the bad magic.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].fields[7], QStringLiteral("04"));
    EXPECT_TRUE(frames[1].fields.last().contains(QLatin1String("bad magic")));
}

TEST(AppServer, TheLogHoldsHeadersAndLengthsButNoSecrets)
{
    {
        StandIn server;
        Console c;
        c.connect(server.ports[QStringLiteral("GL01")]);
        c.send("10", "00", "Y", "message body");
        c.next(3);
    }
    const QString log = QString::fromUtf8(zoltest::readFile(StandIn::logPath()));
    EXPECT_TRUE(log.contains(QLatin1String("cmd=\"10\""))) << log.toStdString();
    // The 12-character body is logged by its length and as 100 asterisks followed by a blank.
    // Neither its text nor the session ID, keys or sentinels appear.
    EXPECT_TRUE(log.contains(QLatin1String("msglen=12")));
    EXPECT_TRUE(log.contains(QLatin1String("msg=\"") + QString(100, '*') + QLatin1Char(' ')));
    for (const char* secret : {"DEMO0001SESSION", "key-one", "key-two", "<<B>>", "<<E>>", "message body"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

TEST(AppServer, ALogThatReachesTheFileSizeLimitIsReportedAndServingGoesOn)
{
    // A user's limit on file size (`prlimit --fsize`): the log may not grow
    // past 8 KiB, and the signal such a write raises is at its default.
    constexpr qint64 kLimit = 8192;
    // Removing the log first means its size grows only through this run's writes.
    QFile::remove(StandIn::logPath());
    // kLimit goes to the process as its file-size limit.
    StandIn server({}, {QStringLiteral("--log-limit"), QStringLiteral("0")}, kLimit);
    ASSERT_EQ(server.ports.size(), 2);
    Console c;
    c.connect(server.ports[QStringLiteral("GL01")]);
    // Every command and its answer take a line of the log each.
    size_t answered = 2;
    while (QFileInfo(StandIn::logPath()).size() < kLimit && server.process.proc.state() == QProcess::Running &&
           answered < 500) {
        c.send("10", "00", "Y", "fills the log");
        c.next(++answered);
    }
    // The log stops at exactly 8192 bytes: the write past the limit fails instead of growing the
    // file.
    EXPECT_EQ(QFileInfo(StandIn::logPath()).size(), kLimit);

    // After the log is full, a command is still answered with 00 and the process is still running.
    c.send("10", "00", "Y", "after the log is full");
    EXPECT_EQ(c.next(++answered).mh.strStatus, QStringLiteral("00"));
    ASSERT_EQ(server.process.proc.state(), QProcess::Running);
    // The report names the log and the text of EFBIG. Standard error is read in pieces until that
    // line has come in whole.
    const QString said = QStringLiteral("zolappserver: the log %1 cannot be written (%2); serving goes on without it\n")
                             .arg(StandIn::logPath(), qt_error_string(EFBIG));
    QByteArray errors;
    EXPECT_TRUE(waitUntil([&] {
        errors += server.process.proc.readAllStandardError();
        return QString::fromUtf8(errors).contains(said);
    })) << errors.toStdString();
}

TEST(AppServer, AValidationOnAValidatedLinkIsAnsweredAsAValidationAndTheExchangeEnds)
{
    // The built-in script answers command 01 with status 00, which the
    // console reads as a ready reply and answers with a validation, on a
    // link it validated long ago as well; here that rule of the console.
    StandIn server;
    Console c;
    c.connect(server.ports[QStringLiteral("GL01")]);
    // The cap of 50 ends a loop of ready replies and validations instead of letting it run on.
    int validations = 0;
    QObject::connect(&c.m, &ZOLSocketManager::ProcessCmd, [&](const udtMessageHeader& mh, const QString&) {
        if (mh.strCmd == QLatin1String("01") && mh.strOpt == QLatin1String("01") &&
            mh.strStatus == QLatin1String("00") && validations < 50) {
            ++validations;
            c.validate();
        }
    });
    // Event 3 is the 00 answer to this command. The handler's validation then gets event 4 with 01
    // and "session validated".
    c.send("01", "00", "N", "", QString());  // the user's command 01, its option left empty
    EXPECT_EQ(c.next(3).mh.strStatus, QStringLiteral("00"));
    EXPECT_EQ(c.next(4).mh.strStatus, QStringLiteral("01")) << c.got[3].text.toStdString();
    EXPECT_TRUE(c.got[3].text.contains(QLatin1String("session validated")));
    // A sealed command after it: every reply to what went before comes first.
    c.send("10", "00", "Y", "after");
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(c.got.begin(), c.got.end(), [](const Event& e) { return e.mh.strCmd == "10"; });
    }));
    // Five events: the handshake's two, the 00, the validation's 01 and the reply to 10. So the
    // handler sent one validation, and no further ready reply came.
    EXPECT_EQ(validations, 1);
    EXPECT_EQ(c.got.size(), 5u);
    EXPECT_EQ(c.got.back().mh.strStatus, QStringLiteral("00")) << c.got.back().text.toStdString();
}

TEST(AppServer, AStartWithAFileItCannotUseIsRefusedNamingTheFileAndTheReason)
{
    // The FIFO exists but is not a plain file; the same one serves as configuration, script and
    // log.
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/fifo");
    ASSERT_TRUE(zoltest::makeFifo(fifo));
    const QString good = writeConfig();
    // Writes a configuration with a valid session and the given servers, for the start-up checks
    // on names and ports.
    auto config = [](const char* name, const QJsonArray& servers) {
        return zoltest::writeFile(zoltest::tempRoot() + QLatin1Char('/') + QLatin1String(name),
                                  QJsonDocument(QJsonObject{{"sessions", QJsonArray{session(kSid, "a", "b", "c", "d")}},
                                                            {"servers", servers}})
                                      .toJson());
    };
    const QString twoNames = config("names.json", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 29432}},
                                                             QJsonObject{{"name", "GL01"}, {"port", 29433}}});
    // Names are compared ignoring case and outer blanks, so gl01 collides with GL01, and so does
    // "GL01 " in the next file.
    const QString caseOnly = config("case.json", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 29432}},
                                                            QJsonObject{{"name", "SY01"}, {"port", 29410}},
                                                            QJsonObject{{"name", "gl01"}, {"port", 29433}}});
    const QString blank = config("blank.json", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 29432}},
                                                          QJsonObject{{"name", "GL01 "}, {"port", 29433}}});
    const QString twoPorts = config("ports.json", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 29432}},
                                                             QJsonObject{{"name", "SY01"}, {"port", 29432}}});
    const QString missing = zoltest::tempRoot() + QStringLiteral("/no-such-folder/zolappserver.log");
    // One byte past the script's bound, sparse: it takes no disk.
    const QString big = zoltest::tempRoot() + QStringLiteral("/big-script.json");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize((256LL << 20) + 1));
    }
    struct Case {
        const char* name;
        QStringList args;
        QStringList said;
    } cases[] = {
        {"configuration /dev/zero", {"--config", "/dev/zero"}, {"configuration /dev/zero: it is not a plain file"}},
        {"configuration FIFO", {"--config", fifo}, {"configuration " + fifo + ": it is not a plain file"}},
        {"script /dev/zero", {"--config", good, "--script", "/dev/zero"}, {"script /dev/zero: it is not a plain file"}},
        {"script FIFO", {"--config", good, "--script", fifo}, {"script " + fifo + ": it is not a plain file"}},
        {"script above 256 MiB",
         {"--config", good, "--script", big},
         {"script " + big + ": it is larger than 268435456 bytes"}},
        {"log in a missing folder",
         {"--config", good, "--log", missing},
         {"cannot open the log " + missing + ": " + qt_error_string(ENOENT)}},
        {"log FIFO nobody reads",
         {"--config", good, "--log", fifo},
         {"cannot open the log " + fifo + ": it is a FIFO that no process reads"}},
        {"a name twice", {"--config", twoNames}, {twoNames + ": servers 1 and 2 are both named GL01"}},
        {"a name twice in another case",
         {"--config", caseOnly},
         {caseOnly + ": servers 1 and 3 are both named GL01 (\"GL01\" and \"gl01\": names are compared without "
                     "regard to case and outer blanks)"}},
        {"a name twice with a blank after it",
         {"--config", blank},
         {blank + ": servers 1 and 2 are both named GL01 (\"GL01\" and \"GL01 \": "}},
        {"a port twice", {"--config", twoPorts}, {twoPorts + ": servers 1 (GL01) and 2 (SY01) both have port 29432"}},
        {"one port for two modules", {"--config", good, "--port", "29999"}, {"--port 29999 can serve one module only"}},
    };
    // Each bad start must exit with code 2 within the hang limit and name the file and reason on
    // standard error. Its standard output must stay empty, which the test reads as "it did not
    // listen".
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QProcess p;
        zoltest::dieWithTest(p);
        p.start(zoltest::AppServerProcess::program(), k.args);
        ASSERT_TRUE(p.waitForFinished(zoltest::kHangLimitMs));
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        for (const QString& text : k.said)
            EXPECT_TRUE(err.contains(text)) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "it listened";
    }
}

TEST(AppServer, AHubStateThatCannotBeUsedIsNamedOnceAndServingGoesOn)
{
    const QString state = StandIn::statePath();
    ASSERT_TRUE(zoltest::makeFifo(state));
    StandIn server;
    const QString port = server.ports[QStringLiteral("GL01")];
    // A session whose keys the hub generates needs the state at every validation.
    auto validateGenerated = [&](const char* status) {
        Console c;
        c.open(port);
        c.next(1);
        c.validate(kSidGenerated);
        EXPECT_EQ(c.next(2).mh.strStatus, QLatin1String(status)) << c.got[1].text.toStdString();
    };
    // Counts how many times the log reports an unusable hub state, to check that one problem is
    // reported once however many validations meet it.
    auto said = [] {
        return QString::fromUtf8(zoltest::readFile(StandIn::logPath())).count(QStringLiteral("cannot use the hub state "));
    };
    // Each replacement first removes the previous state file, then makes the new one.
    auto replace = [&](const std::function<void()>& make) {
        ASSERT_TRUE(QFile::remove(state));
        make();
    };

    // Two validations, one log line: the same unusable state is not reported again.
    validateGenerated("03");
    validateGenerated("03");
    EXPECT_EQ(said(), 1);
    const QString log = QString::fromUtf8(zoltest::readFile(StandIn::logPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot use the hub state %1: it is not a plain file").arg(state)))
        << log.toStdString();
    Console configured;  // sessions with their own keys are served meanwhile
    configured.connect(port);

    // Damaged: not what zolhub writes, an object whose sessions are objects.
    const struct {
        QByteArray text;
        QString reason;
    } damaged[] = {
        {"not JSON", QStringLiteral("it is not valid JSON")},
        {"[1,2,3]", QStringLiteral("it is not a JSON object")},
        {R"({"sessions": 5})", QStringLiteral("its \"sessions\" is neither a list nor an object")},
        {R"({"sessions": [{"strSessionID": "DEMO0002SESSION0000000000000000002"}, 7]})",
         QStringLiteral("its session 2 is not an object")},
    };
    // Each damaged text is a new problem, so across two validations it adds exactly one line,
    // which names its reason.
    for (const auto& k : damaged) {
        SCOPED_TRACE(k.text.toStdString());
        const qsizetype before = said();
        replace([&] { zoltest::writeFile(state, k.text); });
        validateGenerated("03");
        validateGenerated("03");
        EXPECT_EQ(said(), before + 1);
        const QString log = QString::fromUtf8(zoltest::readFile(StandIn::logPath()));
        EXPECT_TRUE(log.contains(QStringLiteral("cannot use the hub state %1: %2").arg(state, k.reason)))
            << log.toStdString();
    }
    const qsizetype before = said();
    // A symbolic link to /dev/zero is another unusable state and adds one report of its own.
    replace([&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), state)); });
    validateGenerated("03");
    EXPECT_EQ(said(), before + 1);

    replace([&] {
        zoltest::writeFile(state, QJsonDocument(QJsonObject{{"sessions", QJsonArray{session(kSidGenerated, "g1", "g2",
                                                                                             "{B", "E}")}}})
                                      .toJson());
    });
    // A good state lets the generated session validate with 01 on the same running server, with no
    // restart.
    validateGenerated("01");

    ::kill(pid_t(server.process.proc.processId()), SIGTERM);
    ASSERT_TRUE(server.process.proc.waitForFinished(zoltest::kHangLimitMs));
    EXPECT_EQ(server.process.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process.proc.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(zoltest::readFile(StandIn::logPath())).trimmed().endsWith(QLatin1String("stopped")));
}
