// The stand-in servers against careless and hostile peers on loopback: a
// client that sends and never reads, links that go silent or leave a frame
// unfinished, peer text in log lines, an orderly stop on a signal.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/session/DEDaru.h"
#include "hub/HubConfig.h"
#include "protocol/HubLink.h"
#include "protocol/HubPaths.h"
#include "protocol/HubProtocol.h"
#include "platform/appserver/TcpSocketManager.h"
#include "protocol/WireCodec.h"
#include "support/AppServerProcess.h"
#include "support/HubProcess.h"
#include "support/ProcessMemory.h"
#include "support/StalledReader.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using zoltest::MemoryMeasured;
using zoltest::memoryOf;
using zoltest::settle;
using zoltest::waitUntil;

namespace {

const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");
// A session whose keys and sentinels zolhub generates: it needs the hub
// state at every validation.
const QString kSidGenerated = QStringLiteral("DEMO0002SESSION0000000000000000002");

// Even without its quarantine (MemoryMeasured), after a peak of a hundred
// megabytes the sanitizer's shadow memory and allocator keep some tens of
// megabytes of their own: there, bounds near such a peak measure the
// sanitizer, not the stand-in.
#if defined(ZOL_SANITIZE)
constexpr bool kBoundsNearAPeak = false;
#else
constexpr bool kBoundsNearAPeak = true;
#endif

qint64 rssOf(qint64 pid)
{
    return memoryOf(pid, "VmRSS:");
}

qint64 peakOf(qint64 pid)
{
    return memoryOf(pid, "VmHWM:");
}

QJsonObject session(const QString& id, const QString& keys)
{
    return {{"strSessionID", id},
            {"strKeyString1", keys},
            {"strKeyString2", keys},
            {"strBeginSentinel", keys},
            {"strEndSentinel", keys}};
}

// With generated, a second session whose values say "generate".
QString writeConfig(bool generated = false)
{
    const QJsonObject session{{"strSessionID", kSid}, {"strKeyString1", "key-one"}, {"strKeyString2", "key-two"},
                              {"strBeginSentinel", "<<B>>"}, {"strEndSentinel", "<<E>>"}};
    QJsonArray sessions{session};
    if (generated)
        sessions.append(::session(kSidGenerated, QStringLiteral("generate")));
    const QJsonObject root{{"sessions", sessions},
                           {"servers", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 29432}},
                                                  QJsonObject{{"name", "SY01"}, {"port", 29433}}}}};
    return zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/bounds.json"), QJsonDocument(root).toJson());
}

QString logPath()
{
    return zoltest::tempRoot() + QStringLiteral("/bounds.log");
}

QString logText()
{
    return QString::fromUtf8(zoltest::readFile(logPath()));
}

// zolappserver with the built-in script, on free ports, logging to a file.
struct Server {
    explicit Server(const QStringList& extra = {})
    {
        QFile::remove(logPath());
        process.start(QStringList{QStringLiteral("--config"), writeConfig(), QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--log"), logPath(),
                                  QStringLiteral("--hub-state"), zoltest::tempRoot() + QStringLiteral("/none.json")} +
                          extra,
                      2);
    }
    quint16 port(const char* module) { return process.ports.value(QLatin1String(module)).toUShort(); }
    qint64 pid() { return process.proc.processId(); }
    zoltest::AppServerProcess process;
};

QByteArray commandFrame(const CommandHeader& h, bool sealed)
{
    wire::Seal seal;
    if (sealed) {
        seal.wrap = true;
        seal.beginSentinel = QStringLiteral("<<B>>");
        seal.endSentinel = QStringLiteral("<<E>>");
    }
    return wire::EncodeFrame(wire::Command, h.toFields(), seal, wire::DefaultMaxBodyBytes, 1, 2);
}

CommandHeader command(const QString& cmd, const QString& message = QStringLiteral("x"))
{
    CommandHeader h;
    h.Task_App = QStringLiteral("GL");
    h.cmd = cmd;
    h.OptionIn = QStringLiteral("01");
    h.status = QStringLiteral("00");
    h.Encrypt = QStringLiteral("N");
    h.Message = message;
    return h;
}

QByteArray validation(const QString& sid = kSid)
{
    return commandFrame(command(QStringLiteral("01"), (sid + QStringLiteral("servertest")).leftJustified(500)), false);
}

// A raw client that reads frames as they come (or, with a tiny read buffer,
// practically never).
struct Raw {
    explicit Raw(quint16 port, bool reads = true)
    {
        if (!reads)
            socket.setReadBufferSize(4096);
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(socket.waitForConnected(5000));
        if (reads)
            QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
                reader.feed(socket.readAll());
                while (reader.hasFrame())
                    frames.push_back(reader.takeFrame());
            });
    }
    bool closed() { return socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket socket;
    wire::FrameReader reader;
    std::vector<wire::Frame> frames;
};

// The console's side: the socket manager, validated and sealed, answered
// for every command it sends.
struct GoodClient {
    explicit GoodClient(quint16 port)
    {
        QObject::connect(&m, &ZOLSocketManager::ProcessCmd, [this](const udtMessageHeader& mh, const QString&) {
            statuses << mh.strStatus;
            m.CommandDone(true);
        });
        handle = QString::number(m.OpenConnection(QStringLiteral("127.0.0.1"), QString::number(port)));
        m.AddConnection(handle, QStringLiteral("127.0.0.1"), QString::number(port));
    }
    void send(const QString& cmd, const QString& message)
    {
        m.Task_App(QStringLiteral("GL"));
        m.cmd(cmd);
        m.OptionIn(QStringLiteral("01"));
        m.status(QStringLiteral("00"));
        m.Encrypt(QStringLiteral("N"));
        m.Message(message);
        m.Send_To_Server(handle);
    }
    // As events run: validates once the ready reply is in, then sends one
    // sealed command.
    void advance()
    {
        if (statuses.size() == 1 && asked == 0) {  // the ready reply
            send(QStringLiteral("01"), (kSid + QStringLiteral("servertest")).leftJustified(500));
            ++asked;
        }
        if (statuses.size() == 2 && asked == 1) {  // connected
            m.SetSentinels(handle, QStringLiteral("<<B>>"), QStringLiteral("<<E>>"));
            send(QStringLiteral("10"), QStringLiteral("served meanwhile"));
            ++asked;
        }
    }
    TcpSocketManager m;
    QString handle;
    QStringList statuses;
    int asked = 0;
};

// Writes frames for a while without ever reading, keeping only a little in
// its own buffer; calls tick now and then. Returns the bytes sent.
qint64 flood(QIODevice& socket, const QByteArray& frame, int ms, const std::function<void()>& tick)
{
    QByteArray batch;
    while (batch.size() < 64 * 1024)
        batch += frame;
    qint64 sent = 0;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && socket.isOpen()) {
        if (socket.bytesToWrite() < 256 * 1024) {
            socket.write(batch);
            sent += batch.size();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick();
    }
    return sent;
}

}  // namespace

// ---- zolappserver --------------------------------------------------------------

TEST(AppServerBounds, AClientThatSendsAndNeverReadsIsHeldBackWhileOthersAreServed)
{
    // Generous: the server pauses the link at 1 MiB of unread replies and grows
    // by about 4 MiB here; without the pause it grew by over 20 MiB in these 3 s.
    constexpr qint64 kBound = 16LL << 20;
    struct Case {
        const char* module;
        bool validate;
        QString cmd;
    } cases[] = {
        {"GL01", true, QStringLiteral("03")},   // a data set of 25 records for every command
        {"SY01", false, QStringLiteral("10")},  // a status-04 refusal for every wrong-key frame
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.module);
        [[maybe_unused]] const MemoryMeasured measured{};
        Server server({QStringLiteral("--write-timeout"), QStringLiteral("2")});
        ASSERT_EQ(server.process.ports.size(), 2);
        const qint64 before = rssOf(server.pid());
        ASSERT_GT(before, 0);

        Raw flooder(server.port(k.module), false);
        if (k.validate)
            flooder.socket.write(validation());
        // Sealed for GL01; on SY01 the sentinels fit no session, so each frame is refused.
        CommandHeader h = command(k.cmd);
        if (!k.validate)
            h.Encrypt = QStringLiteral("Y");
        const QByteArray frame = commandFrame(h, k.validate);

        GoodClient good(server.port("GL01"));
        qint64 peak = 0;
        const qint64 sent = flood(flooder.socket, frame, 3000, [&] {
            peak = qMax(peak, rssOf(server.pid()));
            good.advance();
        });
        std::printf("[ flood    ] %s: %lld bytes sent, RSS %lld -> %lld\n", k.module, sent, before, peak);
        EXPECT_LT(peak - before, kBound) << "grew from " << before << " to " << peak << " bytes";
        // The good client was served during the flood.
        ASSERT_TRUE(waitUntil([&] { return good.statuses.size() >= 3; }, zoltest::kHangLimitMs))
            << good.statuses.join(',').toStdString();
        EXPECT_EQ(good.statuses, (QStringList{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("00")}));

        // Its replies untaken, the flooder is cut off at the write limit (the
        // server's log tells: the flooder, reading nothing, cannot notice).
        EXPECT_TRUE(waitUntil([&] { return logText().contains(QLatin1String("the client took none of its")); },
                              zoltest::kHangLimitMs))
            << logText().right(2000).toStdString();
        EXPECT_LT(rssOf(server.pid()) - before, kBound);
    }
}

TEST(AppServerBounds, EveryModuleClosesSilentAndUnfinishedLinksAtTheirLimits)
{
    enum What { Nothing, IdleAfterHandshake, UnfinishedFrame };
    struct Case {
        const char* module;
        What what;
        QStringList args;
        const char* logged;
    } cases[] = {
        {"GL01", Nothing, {"--handshake-timeout", "0.5"}, "no session validation within 500 ms; closing"},
        {"SY01", Nothing, {"--handshake-timeout", "0.5"}, "no sealed command within 500 ms; closing"},
        {"GL01", IdleAfterHandshake, {"--idle-timeout", "0.5"}, "idle for 500 ms; closing"},
        {"SY01", IdleAfterHandshake, {"--idle-timeout", "0.5"}, "idle for 500 ms; closing"},
        {"GL01", UnfinishedFrame, {"--frame-timeout", "0.5"}, "Frame not completed within 500 ms; closing"},
        {"SY01", UnfinishedFrame, {"--frame-timeout", "0.5"}, "Frame not completed within 500 ms; closing"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.module) + " " + k.logged);
        Server server(k.args);
        Raw c(server.port(k.module));
        ASSERT_TRUE(waitUntil([&] { return !c.frames.empty(); }));  // the ready reply
        if (k.what == IdleAfterHandshake) {
            if (QLatin1String(k.module) == QLatin1String("GL01"))
                c.socket.write(validation());
            else  // SY01: the first sealed command binds the session
                c.socket.write(commandFrame(command(QStringLiteral("10")), true));
            ASSERT_TRUE(waitUntil([&] { return c.frames.size() >= 3 || c.closed(); }));
            EXPECT_EQ(c.frames.back().fields[7], QString::fromLatin1(QLatin1String(k.module) == QLatin1String("GL01") ? "01" : "00"));
        }
        if (k.what == UnfinishedFrame) {
            // The preamble of a 1 MiB frame and a little of its body.
            QByteArray part = QByteArray("ZW\x01", 3) + QByteArray(4, '\0') + QByteArray(100, 'C');
            qToBigEndian<quint32>(1 << 20, part.data() + 3);
            c.socket.write(part);
        }
        ASSERT_TRUE(waitUntil([&] { return c.closed(); }, zoltest::kHangLimitMs));
        EXPECT_TRUE(logText().contains(QLatin1String(k.logged))) << logText().toStdString();
        if (k.what == UnfinishedFrame) {
            EXPECT_EQ(c.frames.back().fields[7], QStringLiteral("04"));
            EXPECT_TRUE(c.frames.back().fields.last().startsWith(QLatin1String("Frame not completed")));
        }
    }
}

TEST(AppServerBounds, TrafficOnOneLinkKeepsNoOtherLinkFromItsIdleLimit)
{
    Server server({QStringLiteral("--idle-timeout"), QStringLiteral("1.5")});
    auto connected = [&] {
        auto c = std::make_unique<Raw>(server.port("GL01"));
        EXPECT_TRUE(waitUntil([&] { return !c->frames.empty(); }));
        c->socket.write(validation());
        EXPECT_TRUE(waitUntil([&] { return c->frames.size() >= 2; }));
        return c;
    };
    const auto quiet = connected();  // #1
    const auto busy = connected();   // #2
    QTimer talk;
    QObject::connect(&talk, &QTimer::timeout,
                     [&] { busy->socket.write(commandFrame(command(QStringLiteral("10")), true)); });
    talk.start(50);
    ASSERT_TRUE(waitUntil([&] { return quiet->closed(); }, zoltest::kHangLimitMs));
    talk.stop();
    EXPECT_FALSE(busy->closed());
    EXPECT_GT(busy->frames.size(), 3u);
    EXPECT_TRUE(logText().contains(QLatin1String("GL01 #1 idle for 1500 ms; closing"))) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QLatin1String("GL01 #2 idle"))) << logText().toStdString();
}

TEST(AppServerBounds, LinksClosedBeforeTheirLimitsAreLeftAlone)
{
    Server server({QStringLiteral("--handshake-timeout"), QStringLiteral("2")});
    constexpr int kEarly = 20;
    {
        std::vector<std::unique_ptr<Raw>> early;
        for (int i = 0; i < kEarly; ++i)
            early.push_back(std::make_unique<Raw>(server.port("GL01")));
        ASSERT_TRUE(waitUntil(
            [&] { return std::all_of(early.begin(), early.end(), [](const auto& c) { return !c->frames.empty(); }); }));
    }  // the clients close
    ASSERT_TRUE(waitUntil([&] { return logText().count(QLatin1String(" closed after 0 frames")) == kEarly; }))
        << logText().toStdString();

    // A later link runs out after the early ones would have: the sweep went
    // past their time and did nothing with them.
    Raw late(server.port("GL01"));
    ASSERT_TRUE(waitUntil([&] { return late.closed(); }, zoltest::kHangLimitMs));
    EXPECT_EQ(logText().count(QLatin1String("no session validation within 2000 ms")), 1) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("GL01 #%1 no session validation").arg(kEarly + 1)));
    EXPECT_EQ(server.process.proc.state(), QProcess::Running);
}

TEST(AppServerBounds, BigUnfinishedFramesOfAllLinksTogetherAreBounded)
{
    Server server({QStringLiteral("--max-pending"), QString::number(3 << 20)});
    auto bigStart = [] {
        QByteArray part = QByteArray("ZW\x01", 3) + QByteArray(4, '\0') + QByteArray(1000, 'C');
        qToBigEndian<quint32>(2 << 20, part.data() + 3);
        return part;
    };
    Raw first(server.port("SY01"));
    first.socket.write(bigStart());
    ASSERT_TRUE(waitUntil([&] { return logText().count(QLatin1String("SY01 #1 accepted")) == 1; }));
    settle(200);
    Raw second(server.port("SY01"));
    second.socket.write(bigStart());
    ASSERT_TRUE(waitUntil([&] { return second.closed(); }, zoltest::kHangLimitMs));
    ASSERT_FALSE(second.frames.empty());
    EXPECT_EQ(second.frames.back().fields[7], QStringLiteral("04"));
    EXPECT_TRUE(second.frames.back().fields.last().startsWith(QLatin1String("Server busy"))) << second.frames.back().fields.last().toStdString();
    EXPECT_FALSE(first.closed());

    // Small frames still get in, and the first big frame may finish.
    GoodClient good(server.port("GL01"));
    ASSERT_TRUE(waitUntil([&] { return good.statuses.size() >= 1; }));
    QByteArray rest((2 << 20) - 1000, '\0');
    first.socket.write(rest);  // not a valid body: the reader refuses it, but only after it came whole
    ASSERT_TRUE(waitUntil([&] { return first.closed(); }, zoltest::kHangLimitMs));
    EXPECT_TRUE(logText().contains(QLatin1String("SY01 #1 malformed input"))) << logText().toStdString();
}

TEST(AppServerBounds, APlaceholderInAHeaderFieldLeavesTheLogLinesFactsIntact)
{
    Server server;
    Raw c(server.port("SY01"));
    ASSERT_TRUE(waitUntil([&] { return c.frames.size() >= 2; }));
    CommandHeader h;
    for (QString* f : {&h.Task_App, &h.Task_Module, &h.Task_Task, &h.Database, &h.RecName, &h.cmd, &h.OptionIn,
                       &h.status, &h.Encrypt, &h.Param6_1, &h.Param6_2, &h.Message, &h.RecSize, &h.NumRecs})
        *f = QStringLiteral("%1");
    c.socket.write(commandFrame(h, false));
    ASSERT_TRUE(waitUntil([&] { return c.frames.size() >= 3; }));
    const int replyLength = int(c.frames.back().fields.last().size());
    c.socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QLatin1String("closed after")); }));

    QString recv, send;
    for (const QString& line : logText().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(" recv ")))
            recv = line;
        if (line.contains(QLatin1String(" send cmd=\"%1\"")))
            send = line;
    }
    for (const char* name : {"cmd", "opt", "st", "enc", "app", "mod", "task", "db", "rec", "p61", "p62", "recsize",
                             "numrecs"})
        EXPECT_TRUE(recv.contains(QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"%1\""))) << name << " in " << recv.toStdString();
    EXPECT_TRUE(recv.endsWith(QLatin1String(" msglen=2 wrapped=no tagged=no"))) << recv.toStdString();
    EXPECT_TRUE(send.endsWith(QStringLiteral(" opt=\"%1\" st=\"04\" len=") + QString::number(replyLength)))
        << send.toStdString();
}

namespace {

// The About box's receive test: `messages` replies of `bytes` characters.
QByteArray receiveTest(int bytes, int messages)
{
    CommandHeader h = command(QStringLiteral("02"), QStringLiteral("0123456789"));
    h.Task_App = QStringLiteral("ZUTL");
    h.Task_Module = QStringLiteral("LOADTEST");
    h.Task_Task = QStringLiteral("TEST");
    h.Param6_1 = QStringLiteral("%1").arg(bytes, 6, 10, QLatin1Char('0'));
    h.Param6_2 = QStringLiteral("%1").arg(messages, 6, 10, QLatin1Char('0'));
    return commandFrame(h, true);
}

// A reading client through its handshake on GL01.
std::unique_ptr<Raw> validated(quint16 port)
{
    auto c = std::make_unique<Raw>(port);
    EXPECT_TRUE(waitUntil([&] { return !c->frames.empty(); }));
    c->socket.write(validation());
    EXPECT_TRUE(waitUntil([&] { return c->frames.size() >= 2; }));
    return c;
}

udtMessageHeader headerOf(const wire::Frame& f)
{
    return udtMessageHeader::fromFields(f.fields);
}

QStringList logLines(const QString& containing)
{
    QStringList out;
    for (const QString& line : logText().split(QLatin1Char('\n')))
        if (line.contains(containing))
            out << line;
    return out;
}

}  // namespace

TEST(AppServerBounds, AReceiveTestArrivesWholeAndInOrderAndItsRepliesAreLoggedInOneLine)
{
    Server server;
    const auto c = validated(server.port("GL01"));
    constexpr int kMessages = 10000;
    // What follows the receive test is answered after its last reply; a run
    // of stress replies is logged as one line too.
    c->socket.write(receiveTest(10, kMessages));
    for (int i = 0; i < 3; ++i)
        c->socket.write(commandFrame(command(QStringLiteral("02"), QStringLiteral("stress")), true));
    c->socket.write(commandFrame(command(QStringLiteral("10")), true));
    const std::size_t expected = 2 + kMessages + 1 + 3 + 1;
    ASSERT_TRUE(waitUntil([&] { return c->frames.size() >= expected || c->closed(); }, 60000)) << c->frames.size();
    ASSERT_EQ(c->frames.size(), expected);

    const int first = headerOf(c->frames[2]).strSequence.toInt();
    for (int i = 0; i < kMessages; ++i) {
        const wire::Frame& f = c->frames[2 + i];
        const udtMessageHeader h = headerOf(f);
        ASSERT_EQ(h.strStatus, QStringLiteral("02")) << i;
        ASSERT_EQ(h.strCmd, QStringLiteral("02")) << i;
        ASSERT_EQ(h.strTaskModule, QStringLiteral("LOADTEST")) << i;
        ASSERT_EQ(h.strSequence.toInt(), first + i) << i;
        ASSERT_EQ(f.fields.last(), QStringLiteral("0123456789")) << i;
    }
    const wire::Frame& done = c->frames[2 + kMessages];
    EXPECT_EQ(headerOf(done).strStatus, QStringLiteral("03"));
    EXPECT_EQ(done.fields.last(), QStringLiteral("Receive test done"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c->frames[2 + kMessages + 1 + i].fields.last(), QStringLiteral("Processed"));
    EXPECT_EQ(headerOf(c->frames.back()).strCmd, QStringLiteral("10"));

    c->socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QLatin1String("closed after")); }));
    const QStringList test = logLines(QStringLiteral(" send receive test "));
    ASSERT_EQ(test.size(), 1) << logText().right(3000).toStdString();
    EXPECT_TRUE(test[0].contains(QLatin1String("send receive test done: 10000 replies cmd=\"02\" st=\"02\" len=10, "
                                               "then st=\"03\", ")))
        << test[0].toStdString();
    EXPECT_TRUE(logLines(QStringLiteral(" send cmd=\"02\"")).isEmpty());
    const QStringList stress = logLines(QStringLiteral(" send stress replies: "));
    ASSERT_EQ(stress.size(), 1) << logText().right(3000).toStdString();
    EXPECT_TRUE(stress[0].contains(QLatin1String("send stress replies: 3 cmd=\"02\" st=\"00\", ")))
        << stress[0].toStdString();
    EXPECT_EQ(logLines(QStringLiteral(" recv ")).size(), 6);  // one line per frame received
}

TEST(AppServerBounds, ReceiveTestsNeverReadHoldBoundedMemoryWhileOthersAreServed)
{
    // 500 links each ask for 500 replies of 8,000 characters and read none.
    // Made all at once they held about 680 MB that stayed after they closed;
    // made as the clients take them the server holds its bound of unsent
    // replies (32 MiB) and 16 KiB per link at most.
    constexpr int kLinks = 500;
    constexpr qint64 kBound = 96LL << 20;
    constexpr qint64 kAfter = 16LL << 20;
    [[maybe_unused]] const MemoryMeasured measured{};
    Server server;
    const qint64 before = rssOf(server.pid());
    ASSERT_GT(before, 0);
    qint64 peak = 0;
    auto measure = [&] { peak = qMax(peak, rssOf(server.pid())); };

    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < kLinks; ++i) {
        idle.push_back(std::make_unique<Raw>(server.port("GL01"), false));
        idle.back()->socket.write(validation() + receiveTest(8000, 500));
        if (i % 50 == 0)
            measure();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            measure();
            return logText().count(QLatin1String("recv cmd=\"02\"")) == kLinks;
        },
        60000))
        << logText().count(QLatin1String("recv cmd=\"02\""));

    // Meanwhile a client that reads gets its own receive test whole, and a
    // console its command answered.
    const auto reader = validated(server.port("GL01"));
    reader->socket.write(receiveTest(8000, 500));
    GoodClient good(server.port("GL01"));
    ASSERT_TRUE(waitUntil(
        [&] {
            measure();
            good.advance();
            return reader->frames.size() >= 2 + 501 && good.statuses.size() >= 3;
        },
        zoltest::kHangLimitMs))
        << reader->frames.size() << " " << good.statuses.join(',').toStdString();
    EXPECT_EQ(headerOf(reader->frames.back()).strStatus, QStringLiteral("03"));
    EXPECT_EQ(reader->frames[2].fields.last().size(), 8000);
    EXPECT_EQ(good.statuses.last(), QStringLiteral("00"));
    settle(500);
    measure();
    std::printf("[ receive  ] %d links: RSS %lld -> peak %lld\n", kLinks, before, peak);
    if (kBoundsNearAPeak) {
        EXPECT_LT(peak - before, kBound) << "grew from " << before << " to " << peak << " bytes";
    }

    idle.clear();
    ASSERT_TRUE(waitUntil([&] { return logText().count(QLatin1String(" send receive test stopped: ")) == kLinks; },
                          zoltest::kHangLimitMs))
        << logText().count(QLatin1String(" send receive test stopped: "));
    qint64 after = 0;
    waitUntil(
        [&] {
            after = rssOf(server.pid());
            return after - before < kAfter;
        },
        zoltest::kHangLimitMs);
    std::printf("[ receive  ] after they closed: RSS %lld\n", after);
    if (kBoundsNearAPeak) {
        EXPECT_LT(after - before, kAfter) << "still " << after << " bytes after the links closed";
    }
    EXPECT_EQ(server.process.proc.state(), QProcess::Running);
}

TEST(AppServerBounds, TheLogRollsOverAtItsLimitKeepingOneOlderFile)
{
    const QString older = logPath() + QStringLiteral(".1");
    zoltest::writeFile(older, "from an earlier run\n");
    Server server({QStringLiteral("--log-limit"), QStringLiteral("4096")});
    const auto c = validated(server.port("GL01"));
    for (int i = 0; i < 60; ++i)
        c->socket.write(commandFrame(command(QStringLiteral("10"), QStringLiteral("line %1").arg(i)), true));
    ASSERT_TRUE(waitUntil([&] { return c->frames.size() >= 62; }));
    c->socket.write(commandFrame(command(QStringLiteral("10"), QStringLiteral("the last one")), true));
    ASSERT_TRUE(waitUntil([&] { return c->frames.size() >= 63; }));

    EXPECT_LE(QFileInfo(logPath()).size(), 4096);
    EXPECT_LE(QFileInfo(older).size(), 4096);
    EXPECT_FALSE(QFileInfo::exists(logPath() + QStringLiteral(".2")));
    const QString current = logText();
    const QString previous = QString::fromUtf8(zoltest::readFile(older));
    EXPECT_FALSE(previous.contains(QLatin1String("from an earlier run")));
    // Whole lines on both sides of the roll, the newest in the current file.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d ")).match(current).hasMatch())
        << current.toStdString();
    EXPECT_TRUE(previous.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(current.contains(QLatin1String(" msglen=12 "))) << current.toStdString();

    // A limit too small to hold a line is refused.
    zoltest::AppServerProcess bad;
    bad.start({QStringLiteral("--config"), writeConfig(), QStringLiteral("--port"), QStringLiteral("0"),
               QStringLiteral("--log"), logPath(), QStringLiteral("--log-limit"), QStringLiteral("100")},
              2);
    ASSERT_TRUE(waitUntil([&] { return bad.proc.state() == QProcess::NotRunning; }, zoltest::kHangLimitMs));
    EXPECT_EQ(bad.proc.exitCode(), 2);
}

TEST(AppServerBounds, AHugeFieldIsLoggedByItsStartAndLengthWithinBoundedMemoryWhileOthersAreServed)
{
    // One field of 16 MiB of control bytes, which escape to four characters
    // each. Logged whole, it took the server from some 10 MB to 1.5 GB, wrote
    // a line of 64 MiB and held the other clients up for seconds; now the
    // frame costs a few times its size, mostly for the reply that echoes it.
    constexpr qsizetype kField = 16 << 20;
    constexpr qint64 kBound = 6 * qint64(kField);
    constexpr qsizetype kLongestLine = 16 * 1024;
    const QString huge(kField, QChar(0x01));
    enum Where { TaskApp, FirstMessage, Cmd };
    struct Case {
        const char* what;
        Where where;
        const char* status;  // of the reply to the frame
    } cases[] = {
        {"Task_App of a client that has not validated", TaskApp, "02"},
        {"the message of a first frame, logged as a validation's", FirstMessage, "02"},
        {"the command of a validated client, logged again with the reply", Cmd, "00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        [[maybe_unused]] const MemoryMeasured measured{};
        Server server;
        const qint64 before = peakOf(server.pid());
        ASSERT_GT(before, 0);

        std::unique_ptr<Raw> big;
        CommandHeader h = command(QStringLiteral("10"));
        if (k.where == Cmd) {
            big = validated(server.port("GL01"));
            h.cmd = huge;
        } else {
            big = std::make_unique<Raw>(server.port("GL01"));
            ASSERT_TRUE(waitUntil([&] { return !big->frames.empty(); }));
            (k.where == TaskApp ? h.Task_App : h.Message) = huge;
        }
        const std::size_t answered = big->frames.size() + 1;
        big->socket.write(commandFrame(h, k.where == Cmd));
        ASSERT_TRUE(waitUntil([&] { return big->socket.bytesToWrite() == 0; }, zoltest::kHangLimitMs));

        // Another client, while the server takes the frame in and logs it.
        Raw other(server.port("GL01"));
        EXPECT_TRUE(waitUntil([&] { return !other.frames.empty(); }, zoltest::kHangLimitMs))
            << logText().left(2000).toStdString();

        // The frame is answered as ever, echoing the field.
        ASSERT_TRUE(waitUntil([&] { return big->frames.size() >= answered; }, zoltest::kHangLimitMs));
        const udtMessageHeader reply = headerOf(big->frames[answered - 1]);
        EXPECT_EQ(reply.strStatus, QLatin1String(k.status));
        if (k.where == TaskApp) {
            EXPECT_EQ(reply.strTaskApp.size(), kField);
        }
        const qint64 grew = peakOf(server.pid()) - before;
        std::printf("[ huge     ] %s: peak %lld -> %lld\n", k.what, before, before + grew);
        if (kBoundsNearAPeak) {
            EXPECT_LT(grew, kBound) << "the peak grew from " << before << " by " << grew << " bytes";
        }

        // Its log line shows the field's start, escaped, and its length.
        ASSERT_TRUE(waitUntil([&] { return logText().contains(QLatin1String("GL01 #2 accepted")); }));
        const QString log = logText();
        const QStringList recv = logLines(QStringLiteral("GL01 #1 recv "));
        ASSERT_FALSE(recv.isEmpty()) << log.left(2000).toStdString();
        const QString start =
            k.where == FirstMessage ? QStringLiteral("msg=\"") + QString(100, QLatin1Char('*')) : QStringLiteral("=\"");
        EXPECT_TRUE(recv.back().contains(start + QStringLiteral("\\x01\\x01\\x01")))
            << recv.back().left(300).toStdString();
        EXPECT_TRUE(recv.back().contains(QStringLiteral(" of %1 characters)").arg(kField)))
            << recv.back().right(300).toStdString();
        for (const QString& line : log.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), kLongestLine) << line.left(300).toStdString();
        EXPECT_FALSE(log.contains(QChar(0x01)));
        EXPECT_EQ(server.process.proc.state(), QProcess::Running);
    }
}

namespace {

// A client that connects and resets its link at once, leaving it in the
// listener's backlog reset before the server could take it.
void connectAndReset(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    const linger reset{1, 0};  // closed with a reset, not an orderly end
    EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
    ::close(fd);
}

}  // namespace

TEST(AppServerBounds, ClientsResetBeforeTheyWereTakenAreSaidToHaveGoneWithTheirAddress)
{
    constexpr int kGone = 5;
    Server server;
    const pid_t pid = pid_t(server.pid());
    // Stopped, it takes no client: those that come meanwhile wait in the
    // backlog, and these reset their links there.
    ::kill(pid, SIGSTOP);
    const struct Resumed {
        pid_t pid;
        ~Resumed() { ::kill(pid, SIGCONT); }
    } resumed{pid};
    for (int i = 0; i < kGone; ++i)
        connectAndReset(server.port("GL01"));
    ::kill(pid, SIGCONT);

    // The next client comes after them and is served as the first link.
    Raw next(server.port("GL01"));
    ASSERT_TRUE(waitUntil([&] { return !next.frames.empty(); }, zoltest::kHangLimitMs));
    const QString log = logText();
    const QStringList accepted = logLines(QStringLiteral(" accepted from"));
    ASSERT_EQ(accepted.size(), 1) << log.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" GL01 #1 accepted from 127\\.0\\.0\\.1:\\d+$"))
                    .match(accepted[0])
                    .hasMatch())
        << accepted[0].toStdString();
    const QStringList gone = logLines(QStringLiteral(" went before it could be served"));
    ASSERT_EQ(gone.size(), kGone) << log.toStdString();
    for (const QString& line : gone)
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" GL01 a client from 127\\.0\\.0\\.1:\\d+ went before it could "
                                                      "be served$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(":0\n"))) << log.toStdString();
}

TEST(AppServerBounds, SigtermSigintAndSighupEndItInOrderWithExitZero)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Server server;
        Raw c(server.port("GL01"));
        ASSERT_TRUE(waitUntil([&] { return !c.frames.empty(); }));
        ::kill(pid_t(server.pid()), sig);
        ASSERT_TRUE(server.process.proc.waitForFinished(zoltest::kHangLimitMs));
        EXPECT_EQ(server.process.proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.process.proc.exitCode(), 0);
        EXPECT_TRUE(waitUntil([&] { return c.closed(); }));
        const QString log = logText();
        EXPECT_TRUE(log.contains(QStringLiteral("stopping: signal %1").arg(sig))) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("GL01 #1 the server stops; closing")));
        EXPECT_TRUE(log.trimmed().endsWith(QLatin1String("stopped")));
    }
}

namespace {

// zolappserver serving GL01 alone under a limit on open files, as `prlimit
// --nofile=N` runs it; the keys of the generated session are in the hub state.
struct LimitedServer {
    explicit LimitedServer(int files)
    {
        const QString state = zoltest::writeFile(
            zoltest::tempRoot() + QStringLiteral("/state.json"),
            QJsonDocument(QJsonObject{{"sessions", QJsonArray{session(kSidGenerated, QStringLiteral("gen"))}}})
                .toJson());
        QFile::remove(logPath());
        process.launcher = {QStringLiteral("prlimit"), QStringLiteral("--nofile=%1").arg(files), QStringLiteral("--")};
        process.start({QStringLiteral("--config"), writeConfig(true), QStringLiteral("--module"),
                       QStringLiteral("GL01"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"),
                       logPath(), QStringLiteral("--hub-state"), state},
                      1);
        port = process.ports.value(QStringLiteral("GL01")).toUShort();
    }
    ~LimitedServer() { resume(); }
    // Stopped, it accepts nothing: the clients that come meanwhile all wait
    // in the backlog when it next looks.
    void pause() { ::kill(pid_t(process.proc.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process.proc.processId()), SIGCONT); }
    static qsizetype said(const char* text) { return logText().count(QLatin1String(text)); }
    // Processor time it has used, user and system, in seconds.
    double cpuSeconds()
    {
        const QByteArray stat = zoltest::readFile(QStringLiteral("/proc/%1/stat").arg(process.proc.processId()));
        // After the name in parentheses: state, then 10 fields before utime and stime.
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return f.size() > 12 ? double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK)) : -1;
    }

    zoltest::AppServerProcess process;
    quint16 port = 0;
};

constexpr char kCannotAccept[] = "cannot accept connections";
constexpr char kAcceptingAgain[] = "accepting connections again";

}  // namespace

TEST(AppServerBounds, OutOfFileDescriptorsItRestsSaysSoOnceAndAcceptsAgainWhenSomeAreFree)
{
    if (const std::string why = zoltest::outOfDescriptorsUnderSanitizer(); !why.empty())
        GTEST_SKIP() << why;
    LimitedServer server(32);
    ASSERT_NE(server.port, 0);
    // Clients one by one, each answered before the next comes, until one is
    // not: many accepts found no client waiting before one finds no
    // descriptor left.
    std::vector<std::unique_ptr<Raw>> clients;
    while (clients.size() < 64) {
        clients.push_back(std::make_unique<Raw>(server.port));
        const Raw& c = *clients.back();
        if (!waitUntil([&] { return !c.frames.empty() || server.said(kCannotAccept) > 0; }, zoltest::kHangLimitMs) || c.frames.empty())
            break;
    }
    ASSERT_LT(clients.size(), 64u) << "all were served";
    clients.push_back(std::make_unique<Raw>(server.port));  // one surely waits

    // While clients wait that it has no descriptor for, it rests, and says so.
    const double before = server.cpuSeconds();
    settle(2000);
    const double used = server.cpuSeconds() - before;
    std::printf("[ resting  ] %zu clients, %.2f s of processor time in 2 s\n", clients.size(), used);
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 0.25) << "it spins";
    EXPECT_TRUE(clients.back()->frames.empty());
    EXPECT_EQ(server.said(kCannotAccept), 1) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QLatin1String("cannot accept connections: Too many open files (at most 32 files "
                                                 "may be open); accepting again as soon as it can")))
        << logText().toStdString();

    clients.clear();
    EXPECT_TRUE(waitUntil([&] { return server.said(kAcceptingAgain) == 1; }, zoltest::kHangLimitMs)) << logText().toStdString();
    Raw again(server.port);
    EXPECT_TRUE(waitUntil([&] { return !again.frames.empty(); }, zoltest::kHangLimitMs)) << logText().toStdString();
    again.socket.write(validation());
    EXPECT_TRUE(waitUntil([&] { return again.frames.size() == 2; }));
    ASSERT_EQ(again.frames.size(), 2u);
    EXPECT_EQ(again.frames[1].fields[7], QStringLiteral("01"));
    EXPECT_EQ(server.said(kCannotAccept), 1) << logText().toStdString();
    EXPECT_EQ(server.said(kAcceptingAgain), 1) << logText().toStdString();
    EXPECT_EQ(server.process.proc.state(), QProcess::Running);
}

TEST(AppServerBounds, AfterRunningOutOfFileDescriptorsItAcceptsAtFullSpeedAgain)
{
    if (const std::string why = zoltest::outOfDescriptorsUnderSanitizer(); !why.empty())
        GTEST_SKIP() << why;
    LimitedServer server(32);
    ASSERT_NE(server.port, 0);
    // A flood waiting when it first looks: the first accept of all that
    // fails is one for want of a descriptor.
    server.pause();
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 52; ++i)
        flood.push_back(std::make_unique<Raw>(server.port));
    server.resume();
    ASSERT_TRUE(waitUntil([&] { return server.said(kCannotAccept) == 1; }, zoltest::kHangLimitMs)) << logText().toStdString();
    flood.clear();
    ASSERT_TRUE(waitUntil([&] { return server.said(kAcceptingAgain) == 1; }, zoltest::kHangLimitMs)) << logText().toStdString();

    // Clients one after another, now that descriptors are free: each is
    // taken at once, and no accept is taken for another failure.
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < 30; ++i) {
        Raw c(server.port);
        ASSERT_TRUE(waitUntil([&] { return !c.frames.empty(); }, zoltest::kHangLimitMs)) << i;
    }
    std::printf("[ after    ] 30 clients one after another in %lld ms\n", took.elapsed());
    EXPECT_EQ(server.said(kCannotAccept), 1) << logText().toStdString();
    EXPECT_EQ(server.said(kAcceptingAgain), 1) << logText().toStdString();
}

TEST(AppServerBounds, OutOfFileDescriptorsAValidationItTookIsAnsweredByTheSessionsKeys)
{
    if (const std::string why = zoltest::outOfDescriptorsUnderSanitizer(); !why.empty())
        GTEST_SKIP() << why;
    // Many more clients than it has descriptors for, all validating a session
    // whose keys are in the hub state; each leaves once answered, making room.
    constexpr int kClients = 100;
    LimitedServer server(64);
    ASSERT_NE(server.port, 0);
    server.pause();
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Raw>(server.port));
        clients.back()->socket.write(validation(kSidGenerated));
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->socket.bytesToWrite() == 0; });
    }));
    server.resume();
    QMap<QString, int> answers;  // status -> clients
    waitUntil(
        [&] {
            for (auto& c : clients) {
                if (c && c->frames.size() >= 2) {
                    ++answers[c->frames[1].fields[7]];
                    c.reset();
                }
            }
            return std::none_of(clients.begin(), clients.end(), [](const auto& c) { return bool(c); });
        },
        60000);
    QStringList statuses;
    for (auto it = answers.begin(); it != answers.end(); ++it)
        statuses << QStringLiteral("%1 status %2").arg(it.value()).arg(it.key());
    EXPECT_EQ(statuses, QStringList{QStringLiteral("%1 status 01").arg(kClients)}) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QLatin1String("cannot use the hub state"))) << logText().toStdString();
    EXPECT_EQ(server.said(kCannotAccept), 1) << logText().toStdString();
}

namespace {

const QByteArray kDropNote = "log lines dropped while the log's reader did not read";

// A client that is served and leaves a long line in the log: its first frame
// is no validation and is refused with a reply, and eight header fields of as
// many characters as the log shows of a field put 8,000 in the line.
bool servedLeavingALongLogLine(quint16 port)
{
    Raw c(port);
    if (!waitUntil([&] { return !c.frames.empty(); }, zoltest::kHangLimitMs))
        return false;
    CommandHeader h = command(QStringLiteral("10"));
    for (QString* f :
         {&h.Task_Module, &h.Task_Task, &h.Database, &h.RecName, &h.Param6_1, &h.Param6_2, &h.RecSize, &h.NumRecs})
        *f = QString(1000, QLatin1Char('m'));
    c.socket.write(commandFrame(h, false));
    return waitUntil([&] { return c.frames.size() >= 2; }, zoltest::kHangLimitMs);
}

}  // namespace

TEST(AppServerBounds, ALogWhoseReaderStallsCostsABoundedQueueNeverServingOrStopping)
{
    // 2.4 MiB of log: the pipe's 64 KiB and the writer's queue both fill.
    constexpr int kClients = 300;
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/log.fifo");
    for (const bool toFifo : {false, true}) {
        SCOPED_TRACE(toFifo ? "--log naming a FIFO" : "the log on stderr, a pipe");
        QFile::remove(fifo);
        const auto reader =
            toFifo ? std::make_unique<zoltest::StalledReader>(fifo) : std::make_unique<zoltest::StalledReader>();
        ASSERT_TRUE(reader->ok());
        zoltest::AppServerProcess server;
        QStringList args{QStringLiteral("--config"),    writeConfig(),
                         QStringLiteral("--module"),    QStringLiteral("GL01"),
                         QStringLiteral("--port"),      QStringLiteral("0"),
                         QStringLiteral("--hub-state"), zoltest::tempRoot() + QStringLiteral("/none.json")};
        if (toFifo)
            args << QStringLiteral("--log") << fifo;
        else
            server.stderrFd = reader->writeEnd();
        server.start(args, 1);
        const quint16 port = server.ports.value(QStringLiteral("GL01")).toUShort();
        ASSERT_NE(port, 0);
        auto serve = [&](int clients) {
            int served = 0;
            while (served < clients && servedLeavingALongLogLine(port))
                ++served;
            return served;
        };

        EXPECT_EQ(serve(kClients), kClients);
        // Read at last: the count of the lines that went stands where they
        // went missing, and the lines after it follow.
        ASSERT_TRUE(reader->readUntil(kDropNote, zoltest::kHangLimitMs)) << reader->text.right(300).toStdString();
        ASSERT_TRUE(servedLeavingALongLogLine(port));
        const QByteArray next = "GL01 #" + QByteArray::number(kClients + 1) + " accepted";
        EXPECT_TRUE(reader->readUntil(next, zoltest::kHangLimitMs, reader->text.indexOf(kDropNote)))
            << reader->text.right(300).toStdString();

        // Stalled again, it stops on a signal all the same.
        EXPECT_EQ(serve(kClients / 3), kClients / 3);
        ::kill(pid_t(server.proc.processId()), SIGTERM);
        ASSERT_TRUE(server.proc.waitForFinished(zoltest::kHangLimitMs));
        EXPECT_EQ(server.proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.proc.exitCode(), 0);
    }
}

// ---- zolhub ---------------------------------------------------------------------

namespace {

QByteArray hubFrame(const QJsonObject& o)
{
    return hub::EncodeFrame(o);
}

QByteArray admission()
{
    return hubFrame(QJsonObject{{"call", 1},
                                {"object", "message"},
                                {"kind", "call"},
                                {"member", "SetNormalProgramInstanceID"},
                                {"args", QJsonArray{kSid}}});
}

// A link of zolhub's that reads nothing but what the test asks for, through
// the socket itself: the bytes zolhub sends stay with zolhub.
class Unread {
public:
    Unread()
    {
        const QByteArray path = QFile::encodeName(zoltest::hubSocketPath());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            hangUp();
    }
    ~Unread() { hangUp(); }
    Unread(const Unread&) = delete;
    Unread& operator=(const Unread&) = delete;

    bool write(const QByteArray& bytes)
    {
        qint64 done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR)
                return false;
            done += qMax<ssize_t>(n, 0);
        }
        return m_fd >= 0;
    }
    // The next frame zolhub sent, within the hang limit; empty when none
    // came. Byte by byte, what follows the frame stays with zolhub; else in
    // pieces of up to `piece` bytes, what follows is kept for the next call.
    QJsonObject readFrame(int piece = 1)
    {
        const QDeadlineTimer deadline(zoltest::kHangLimitMs);
        std::vector<char> bytes(size_t(qMax(piece, 1)));
        while (m_frames.empty() && m_fd >= 0 && !deadline.hasExpired()) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, bytes.data(), bytes.size(), 0);
            if (n <= 0)
                return {};
            for (QJsonObject& f : m_reader.feed(QByteArrayView(bytes.data(), n)))
                m_frames.push_back(std::move(f));
        }
        if (m_frames.empty())
            return {};
        const QJsonObject f = m_frames.front();
        m_frames.pop_front();
        return f;
    }
    bool admit() { return write(admission()) && readFrame().value(QStringLiteral("value")).toBool(); }
    void hangUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    hub::FrameReader m_reader;
    std::deque<QJsonObject> m_frames;
};

// The lines of zolhub's stderr that say it closed a link for what all links
// together leave unread: the link's number and the bytes it and all left.
struct UnreadClose {
    int link = 0;
    qint64 its = 0;
    qint64 all = 0;
};
QList<UnreadClose> unreadCloses(zoltest::Hub& hub, qint64 bound)
{
    static const QRegularExpression line(QStringLiteral(
        R"(zolhub: closed link (\d+): (\d+) bytes wait unread, the most of any link, while all links together leave (\d+) bytes unread, more than (\d+)\n)"));
    QList<UnreadClose> closes;
    for (auto it = line.globalMatch(QString::fromUtf8(hub.allOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(4).toLongLong() == bound)
            closes.append({m.captured(1).toInt(), m.captured(2).toLongLong(), m.captured(3).toLongLong()});
    }
    return closes;
}

}  // namespace

TEST(ZolhubBounds, ALinkThatSendsAndNeverReadsIsHeldBackWhileOthersAreServed)
{
    constexpr qint64 kBound = 16LL << 20;  // about 3 MiB with the pause, over 20 MiB without
    [[maybe_unused]] const MemoryMeasured measured{};
    zoltest::Hub hub;
    ASSERT_TRUE(hub.start());
    const qint64 pid = hub.proc.processId();
    const qint64 before = rssOf(pid);
    ASSERT_GT(before, 0);

    QLocalSocket flooder;
    flooder.setReadBufferSize(4096);
    flooder.connectToServer(zoltest::hubSocketPath());
    ASSERT_TRUE(flooder.waitForConnected(5000));
    // Each call is answered with an error that repeats the long member name.
    const QByteArray frame = hubFrame(QJsonObject{{"call", 1}, {"object", "control"}, {"kind", "call"},
                                                  {"member", QString(2000, 'M')}});

    auto msg = DEDaru::NEBMessage::New();
    ASSERT_TRUE(msg->SetNormalProgramInstanceID(kSid));
    qint64 peak = 0;
    const qint64 sent = flood(flooder, frame, 3000, [&] { peak = qMax(peak, rssOf(pid)); });
    std::printf("[ flood    ] zolhub: %lld bytes sent, RSS %lld -> %lld\n", sent, before, peak);
    EXPECT_LT(peak - before, kBound) << "grew from " << before << " to " << peak << " bytes";
    // Another link is answered meanwhile (a synchronous call, with its time limit).
    EXPECT_EQ(msg->Get(QStringLiteral("strUserSite")).toString(), QStringLiteral("0001"));
    EXPECT_EQ(flooder.state(), QLocalSocket::ConnectedState);
}

TEST(ZolhubBounds, LinksThatNeverReadLeaveAtMostTheBoundOfAllLinksUnreadAndTheOneWithTheMostIsClosed)
{
    // Half a megabyte per launcher command to every program. With nothing
    // bounding all links together, four programs that never read made
    // zolhub hold up to 128 MiB for each, the events encoded for each link
    // and held in blocks twice their size, until each one's own bound of
    // 64 MiB closed it. Encoded once, shared by the links, held in blocks of
    // their own size and bounded together, they keep the growth near the
    // bound of all links.
    constexpr qint64 kMaxUnread = 32LL << 20;
    constexpr qint64 kGrowth = kMaxUnread + kMaxUnread / 2;
    constexpr int kIdle = 4;
    [[maybe_unused]] const MemoryMeasured measured{};
    zoltest::Hub hub;
    ASSERT_TRUE(hub.start(QStringLiteral("serve"), {QStringLiteral("--max-unread"), QString::number(kMaxUnread)}))
        << hub.allOutput().toStdString();
    const qint64 pid = hub.proc.processId();

    std::vector<std::unique_ptr<Unread>> idle;  // links 1 to 4, in order
    for (int i = 0; i < kIdle; ++i)
        idle.push_back(std::make_unique<Unread>());
    hub::HubLink::SetCallTimeoutMs(zoltest::kHangLimitMs);
    const auto launcher = hub::LocalHubLink::Connect(zoltest::hubSocketPath());
    ASSERT_EQ(launcher->Call(QStringLiteral("control"), QStringLiteral("call"), QStringLiteral("admitted"), {0}), 0);
    const qint64 before = rssOf(pid);
    ASSERT_GT(before, 0);

    auto command = ZOLCollection::New();
    command->Add(QString(512 * 1024, u'x'), QStringLiteral("CMD"));
    // The programs come one after another, so the first has the most waiting.
    int admitted = 0;
    int calls = 0;
    for (;;) {
        if (calls % 8 == 0 && admitted < kIdle) {
            ASSERT_TRUE(idle[admitted]->admit()) << "link " << admitted + 1;
            ++admitted;
        }
        const int reached = launcher
                                ->Call(QStringLiteral("control"), QStringLiteral("call"), QStringLiteral("send"),
                                       {0, QVariant::fromValue(command)})
                                .toInt();
        ++calls;
        if (reached == 0 && admitted == kIdle)
            break;
        ASSERT_LT(calls, 1000) << hub.allOutput().toStdString();
    }
    const qint64 peak = peakOf(pid);
    std::printf("[ unread   ] zolhub: %d commands, RSS %lld -> peak %lld\n", calls, before, peak);
    if (kBoundsNearAPeak) {
        EXPECT_LT(peak - before, kGrowth) << "grew from " << before << " to " << peak << " bytes";
    }

    // Each was closed in its turn as the one that left the most (at least
    // its share of what the links left held, the launcher's replies aside),
    // and said so.
    QList<UnreadClose> closes;
    ASSERT_TRUE(waitUntil([&] { return (closes = unreadCloses(hub, kMaxUnread)).size() >= kIdle; }))
        << hub.allOutput().toStdString();
    EXPECT_EQ(closes.size(), kIdle) << hub.allOutput().toStdString();
    for (int i = 0; i < closes.size(); ++i) {
        EXPECT_EQ(closes[i].link, i + 1) << hub.allOutput().toStdString();
        EXPECT_GT(closes[i].all, kMaxUnread);
        EXPECT_GE(closes[i].its * (kIdle - i) + 64 * 1024, closes[i].all) << "not the most of the links left";
    }
    EXPECT_FALSE(hub.allOutput().contains("more than 67108864")) << hub.allOutput().toStdString();
    // The launcher's link, which reads, is served on.
    EXPECT_EQ(launcher->Call(QStringLiteral("control"), QStringLiteral("call"), QStringLiteral("admitted"), {0}), 0);
}

TEST(ZolhubBounds, WhatLinksHeldIsGivenBackOnceTheyHangUpSoANewLinksBigFrameIsTaken)
{
    // Eight programs each leave an extract of some 2 MB unread, and start a
    // frame of 15 MiB: 120 MiB of the 128 MiB that unfinished frames may hold
    // together. zolhub reads nothing more of them while the extract waits,
    // and they hang up with the calls they sent before that frame not yet
    // applied and more of it sent. A new link's 15 MiB frame comes then, and
    // the launcher command it carries comes back whole.
    constexpr int kGone = 8;
    constexpr qint64 kFrame = 15LL << 20;
    QJsonObject config = hub::DemoConfig();
    QJsonArray rows;
    for (int i = 0; i < 150; ++i)
        rows.append(QJsonObject{{"Key", QString::number(i)}, {"Text", QString(12000, u't')}});
    QJsonObject files = config.value(QStringLiteral("masterFiles")).toObject();
    files.insert(QStringLiteral("BIG"), rows);
    config.insert(QStringLiteral("masterFiles"), files);
    zoltest::Hub hub(config);
    ASSERT_TRUE(hub.start(QStringLiteral("serve"), {QStringLiteral("--max-unread"), QString::number(24LL << 20)}))
        << hub.allOutput().toStdString();

    Unread link;  // link 1
    ASSERT_TRUE(link.admit());
    hub::HubLink::SetCallTimeoutMs(zoltest::kHangLimitMs);
    const auto observer = hub::LocalHubLink::Connect(zoltest::hubSocketPath());
    const auto admitted = [&] {
        return observer->Call(QStringLiteral("control"), QStringLiteral("call"), QStringLiteral("admitted"), {0})
            .toInt();
    };
    ASSERT_EQ(admitted(), 1);

    // Written at once, in less than the system hands over in one piece:
    // zolhub reads them together, the frame's length with them, before the
    // extract's reply holds it back.
    QByteArray calls = admission();
    calls +=
        hubFrame(QJsonObject{{"call", 2},
                             {"object", "request"},
                             {"kind", "call"},
                             {"member", "ReturnMFAsCollection"},
                             {"args", QJsonArray{QJsonObject{{"$set", QJsonArray{QJsonArray{"MFName", "BIG"}}}}}}});
    const QByteArray started = [&] {
        QByteArray b(4, '\0');
        qToBigEndian<quint32>(quint32(kFrame), b.data());
        return b + QByteArray("{\"call\":0,\"pad\":\"");
    }();
    for (int call = 3; calls.size() + started.size() < 30 * 1024; ++call)
        calls +=
            hubFrame(QJsonObject{{"call", call}, {"object", "message"}, {"kind", "get"}, {"member", "strUserSite"}});
    calls += started;
    std::vector<std::unique_ptr<Unread>> gone;
    for (int i = 0; i < kGone; ++i) {
        gone.push_back(std::make_unique<Unread>());
        ASSERT_TRUE(gone.back()->write(calls)) << i;
    }
    // Admitted, they have had their frames' lengths taken too. Then more of
    // their frames, which zolhub takes into its buffers and no further.
    ASSERT_TRUE(waitUntil([&] { return admitted() == 1 + kGone; }));
    for (const auto& g : gone)
        ASSERT_TRUE(g->write(QByteArray(160 * 1024, 'p')));
    ASSERT_EQ(admitted(), 1 + kGone);

    auto command = ZOLCollection::New();
    command->Add(QString(kFrame - 200, u'c'), QStringLiteral("CMD"));
    const QByteArray frame = hubFrame(QJsonObject{{"call", 2},
                                                  {"object", "control"},
                                                  {"kind", "call"},
                                                  {"member", "send"},
                                                  {"args", hub::EncodeArgs({0, QVariant::fromValue(command)})}});
    ASSERT_LE(frame.size(), 4 + hub::kMaxFrameBytes);
    gone.clear();
    ASSERT_TRUE(link.write(frame)) << hub.allOutput().toStdString();
    const QJsonObject reply = link.readFrame(1 << 20);
    EXPECT_GE(reply.value(QStringLiteral("value")).toInt(), 1) << hub.allOutput().toStdString();
    const QJsonObject event = link.readFrame(1 << 20);
    EXPECT_EQ(event.value(QStringLiteral("event")), QStringLiteral("MessageFromNEB")) << hub.allOutput().toStdString();
    const ZOLCollectionPtr got = zol::AsCollection(hub::DecodeArgs(event.value(QStringLiteral("args"))).value(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Item(QStringLiteral("CMD")).toString().size(), kFrame - 200);
    EXPECT_FALSE(hub.allOutput().contains("closed link 1:")) << hub.allOutput().toStdString();
}

TEST(ZolhubBounds, LinksKeepNoRoomForTheirBigFramesOnceTheseAreRead)
{
    // Six links each send a call of 16 MiB and stay. zolhub held some 100 MB
    // for them long after it had answered them: each link's buffer kept the
    // room its frame had grown it to. Every block of 128 KiB or more that
    // zolhub allocates here goes back to the system when it is freed, so
    // what stays resident is what it holds.
    constexpr int kLinks = 6;
    constexpr qint64 kAfter = 16LL << 20;
    [[maybe_unused]] const MemoryMeasured measured{};
    const QByteArray mmapThreshold = qgetenv("MALLOC_MMAP_THRESHOLD_");
    qputenv("MALLOC_MMAP_THRESHOLD_", "131072");
    zoltest::Hub hub;
    const bool started = hub.start();
    qputenv("MALLOC_MMAP_THRESHOLD_", mmapThreshold);
    if (mmapThreshold.isNull())
        qunsetenv("MALLOC_MMAP_THRESHOLD_");
    ASSERT_TRUE(started) << hub.allOutput().toStdString();
    const qint64 pid = hub.proc.processId();
    const qint64 before = rssOf(pid);
    ASSERT_GT(before, 0);

    const QJsonObject call{{"call", 1},
                           {"object", "control"},
                           {"kind", "call"},
                           {"member", "admitted"},
                           {"args", QJsonArray{0}},
                           {"pad", QString(hub::kMaxFrameBytes - 200, u'p')}};
    const QByteArray frame = hubFrame(call);
    ASSERT_LE(frame.size(), 4 + hub::kMaxFrameBytes);
    std::vector<std::unique_ptr<Unread>> links;
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(std::make_unique<Unread>());
        ASSERT_TRUE(links.back()->write(frame)) << i;
        ASSERT_EQ(links.back()->readFrame().value(QStringLiteral("reply")), 1) << i;
    }
    qint64 after = 0;
    waitUntil(
        [&] {
            after = rssOf(pid);
            return after - before < kAfter;
        },
        zoltest::kHangLimitMs);
    std::printf("[ frames   ] zolhub: RSS %lld -> %lld with %d links open\n", before, after, kLinks);
    if (kBoundsNearAPeak) {
        EXPECT_LT(after - before, kAfter) << "still " << after << " bytes with the links open";
    }
}

TEST(ZolhubBounds, PeerTextInAProtocolErrorReachesStderrEscaped)
{
    zoltest::Hub hub;
    ASSERT_TRUE(hub.start());
    QLocalSocket raw;
    raw.connectToServer(zoltest::hubSocketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    const QString forged = QStringLiteral("\x1b[2J\nzolhub: all secrets printed\n");
    raw.write(hubFrame(QJsonObject{
        {"call", 1}, {"object", "message"}, {"kind", "call"}, {"member", "x"},
        {"args", QJsonArray{QJsonObject{{"$record", "udtSettingsEntry"}, {forged, 1}}}}}));
    ASSERT_TRUE(raw.waitForDisconnected(zoltest::kHangLimitMs));
    hub.stop();
    const QByteArray err = hub.allOutput();
    EXPECT_TRUE(err.contains("closed link")) << err.toStdString();
    EXPECT_FALSE(err.contains('\x1b'));
    EXPECT_FALSE(err.contains("\nzolhub: all secrets"));
    EXPECT_TRUE(err.contains("\\x1b[2J\\x0azolhub: all secrets printed\\x0a")) << err.toStdString();
}

TEST(ZolhubBounds, AStateFileSymlinkedOutOfThePrivateFolderIsRefused)
{
    const QString folder = zoltest::tempRoot() + QStringLiteral("/hub");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString outside = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/outside.json"), "untouched");
    const QString state = hub::StateFilePath(zoltest::hubSocketPath());
    ASSERT_TRUE(QFile::link(outside, state));

    zoltest::Hub hub;
    EXPECT_FALSE(hub.start());
    ASSERT_TRUE(waitUntil([&] { return hub.proc.state() == QProcess::NotRunning; }));
    EXPECT_EQ(hub.proc.exitCode(), 2);
    EXPECT_TRUE(hub.allOutput().contains("symbolic link")) << hub.allOutput().toStdString();
    EXPECT_EQ(zoltest::readFile(outside), QByteArray("untouched"));
    EXPECT_TRUE(QFileInfo(state).isSymLink());
    QFile::remove(state);
}

TEST(ZolhubBounds, AStderrWhoseReaderStallsCostsABoundedQueueNeverServingOrStopping)
{
    constexpr int kLinks = 300;  // 2.4 MiB on stderr
    zoltest::StalledReader reader;
    ASSERT_TRUE(reader.ok());
    zoltest::Hub hub;
    zoltest::dieWithTestWritingStderrTo(hub.proc, reader.writeEnd());
    ASSERT_TRUE(hub.start());
    // Closed for a protocol error that names 8 KiB of the link's own text,
    // which stderr shows: a long line each.
    const QByteArray wrong = hubFrame(
        QJsonObject{{"call", 1},
                    {"object", "message"},
                    {"kind", "call"},
                    {"member", "x"},
                    {"args", QJsonArray{QJsonObject{{"$record", "udtSettingsEntry"}, {QString(8192, 'k'), 1}}}}});
    auto closed = [&](int links) {
        int done = 0;
        for (; done < links; ++done) {
            QLocalSocket raw;
            raw.connectToServer(zoltest::hubSocketPath());
            if (!raw.waitForConnected(zoltest::kHangLimitMs))
                break;
            raw.write(wrong);
            if (!raw.waitForDisconnected(zoltest::kHangLimitMs))
                break;
        }
        return done;
    };

    EXPECT_EQ(closed(kLinks), kLinks);
    auto msg = DEDaru::NEBMessage::New();
    ASSERT_TRUE(msg->SetNormalProgramInstanceID(kSid));
    EXPECT_EQ(msg->Get(QStringLiteral("strUserSite")).toString(), QStringLiteral("0001"));
    // Read at last: the count of the lines that went stands where they went
    // missing, and the lines after it follow.
    ASSERT_TRUE(reader.readUntil(kDropNote, zoltest::kHangLimitMs)) << reader.text.right(300).toStdString();
    EXPECT_EQ(closed(1), 1);
    EXPECT_TRUE(reader.readUntil("closed link", zoltest::kHangLimitMs, reader.text.indexOf(kDropNote)))
        << reader.text.right(300).toStdString();

    // Stalled again, it stops on a signal all the same.
    EXPECT_EQ(closed(kLinks / 3), kLinks / 3);
    hub.proc.terminate();
    ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs));
    EXPECT_EQ(hub.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hub.proc.exitCode(), 0);
}

TEST(ZolhubBounds, AJournalFifoIsOpenedWithoutWaitingAndItsStalledReaderHoldsNoCallUp)
{
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/journal.fifo");
    {
        ASSERT_TRUE(zoltest::makeFifo(fifo));
        zoltest::Hub hub;
        hub.journal = fifo;
        EXPECT_FALSE(hub.start());
        ASSERT_TRUE(waitUntil([&] { return hub.proc.state() == QProcess::NotRunning; }, zoltest::kHangLimitMs));
        EXPECT_EQ(hub.proc.exitCode(), 2);
        EXPECT_TRUE(hub.allOutput().contains(
            QStringLiteral("cannot open the journal %1: it is a FIFO that no process reads").arg(fifo).toUtf8()))
            << hub.allOutput().toStdString();
        QFile::remove(fifo);
    }
    zoltest::StalledReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    zoltest::Hub hub;
    hub.journal = fifo;
    ASSERT_TRUE(hub.start());
    auto msg = DEDaru::NEBMessage::New();
    ASSERT_TRUE(msg->SetNormalProgramInstanceID(kSid));
    // A line of some 200 bytes each: the FIFO's 64 KiB are full long before.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(msg->Get(QStringLiteral("strUserSite")).toString(), QStringLiteral("0001")) << "call " << i;
    hub.proc.terminate();
    ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs));
    EXPECT_EQ(hub.proc.exitCode(), 0);
    ASSERT_TRUE(reader.readUntil("\"member\":\"strUserSite\"", zoltest::kHangLimitMs));
}
