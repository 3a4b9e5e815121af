// The socket manager against a peer in the test itself, on loopback port 0,
// so every byte the peer sends and receives is under the test's control.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/resource.h>

#include "support/FakeSocketManager.h"
#include "platform/appserver/TcpSocketManager.h"
#include "protocol/WireCodec.h"
#include "platform/os/Seams.h"
#include "runtime/ResourceLimits.h"
#include "support/OpenFileLimit.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using zoltest::settle;
using zoltest::waitUntil;

namespace {

using zoltest::errorOf;

QByteArray replyFrame(const QString& cmd, const QString& status, const QString& text)
{
    udtMessageHeader h;
    h.strCmd = cmd;
    h.strOpt = QStringLiteral("01");
    h.strStatus = status;
    QStringList fields = h.toFields();
    fields.append(text);
    return wire::EncodeFrame(wire::Reply, fields, {}, wire::DefaultMaxBodyBytes, 1, 2);
}

// A server that accepts one connection and records the command frames.
class Peer {
public:
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            conn = server.nextPendingConnection();
            QObject::connect(conn, &QTcpSocket::readyRead, [this] {
                reader.feed(conn->readAll());
                while (reader.hasFrame())
                    frames.push_back(reader.takeFrame());
            });
            QObject::connect(conn, &QTcpSocket::disconnected, [this] { closedByClient = true; });
            if (!greeting.isEmpty())
                conn->write(greeting);
        });
    }
    QString port() const { return QString::number(server.serverPort()); }
    bool accepted() { return waitUntil([this] { return conn != nullptr; }); }
    void send(const QByteArray& bytes)
    {
        ASSERT_TRUE(accepted());
        conn->write(bytes);
        conn->flush();
    }

    QTcpServer server;
    QTcpSocket* conn = nullptr;
    QByteArray greeting;  // written as soon as the connection is accepted
    wire::FrameReader reader;
    std::vector<wire::Frame> frames;
    bool closedByClient = false;
};

struct Received {
    QString cmd, status, text;
    bool error = false;
    qint32 number = 0;
};

// A manager whose events are written down in order.
struct Client {
    Client()
    {
        QObject::connect(&m, &ZOLSocketManager::ProcessCmd, [this](const udtMessageHeader& mh, const QString& s) {
            got.push_back({mh.strCmd, mh.strStatus, s});
            if (onReply)
                onReply(got.back());
        });
        QObject::connect(&m, &ZOLSocketManager::ErrorInfo, [this](qint32 n, const QString& s) {
            got.push_back({{}, {}, s, true, n});
        });
    }
    QString open(const Peer& p)
    {
        const qint32 h = m.OpenConnection(QStringLiteral("127.0.0.1"), p.port());
        const QString handle = QString::number(h);
        m.AddConnection(handle, QStringLiteral("127.0.0.1"), p.port());
        return handle;
    }
    TcpSocketManager m;
    std::vector<Received> got;
    std::function<void(const Received&)> onReply;
};

}  // namespace

TEST(SocketManager, ReadyReplyArrivesThroughTheEventLoopAfterAddConnection)
{
    Peer peer;
    peer.greeting = replyFrame(QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("0201") + QString(47, 'i'));
    Client c;
    const QString h = c.open(peer);
    EXPECT_GT(h.toInt(), 0);
    EXPECT_TRUE(c.got.empty());  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return c.got.size() == 1; }));
    EXPECT_EQ(c.got[0].cmd, QStringLiteral("01"));
    EXPECT_EQ(c.got[0].status, QStringLiteral("00"));
    EXPECT_EQ(c.got[0].text.size(), 51);
    EXPECT_TRUE(c.m.ManagerInfo().endsWith(QLatin1String("01.00.00")));
}

TEST(SocketManager, SendCarriesTheValuesLastSetAndSealsAfterKeysAndSentinels)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    auto& m = c.m;
    m.Task_App(QStringLiteral("GL"));
    m.Task_Module(QStringLiteral("GLMOD"));
    m.Task_Task(QStringLiteral("T1"));
    m.Database(QStringLiteral("DB"));
    m.RecName(QStringLiteral("RN"));
    m.cmd(QStringLiteral("03"));
    m.OptionIn(QStringLiteral("01"));
    m.status(QStringLiteral("00"));
    m.Encrypt(QStringLiteral("Y"));
    m.Message(QStringLiteral("first"));
    m.RecSize(QStringLiteral("0010"));
    m.NumRecs(QStringLiteral("00000003"));
    EXPECT_EQ(m.Message(), QStringLiteral("first"));
    m.Send_To_Server(h);
    m.cmd(QStringLiteral("04"));
    m.Message(QStringLiteral("second"));
    m.Send_To_Server(h);
    m.SetKeys(QStringLiteral("key one"), QStringLiteral("key two"));
    m.SetSentinels(h, QStringLiteral("[[B"), QStringLiteral("E]]"));
    for (const char* letter : {"Y", "X", "N"}) {
        m.Encrypt(QLatin1String(letter));
        m.Send_To_Server(h);
    }
    ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 5; }));

    const QStringList first = peer.frames[0].fields;
    EXPECT_EQ(first, (QStringList{"GL", "GLMOD", "T1", "DB", "RN", "03", "01", "00", "Y", "", "", "first", "0010",
                                  "00000003"}));
    QStringList second = first;
    second[5] = QStringLiteral("04");
    second[11] = QStringLiteral("second");
    EXPECT_EQ(peer.frames[1].fields, second);  // what was not set again carried over
    EXPECT_FALSE(peer.frames[0].wrapped);
    EXPECT_FALSE(peer.frames[0].tagged);  // no keys yet, even with "Y"

    const QByteArray key = wire::TagKey(QStringLiteral("key one"), QStringLiteral("key two"));
    struct {
        bool tagged;
    } want[] = {{true}, {true}, {false}};
    for (int i = 0; i < 3; ++i) {
        const wire::Frame& f = peer.frames[2 + i];
        SCOPED_TRACE(f.fields[8].toStdString());
        EXPECT_TRUE(f.wrapped);
        EXPECT_EQ(f.beginSentinel, QStringLiteral("[[B"));
        EXPECT_EQ(f.endSentinel, QStringLiteral("E]]"));
        EXPECT_EQ(f.tagged, want[i].tagged);
        if (want[i].tagged) {
            EXPECT_TRUE(wire::VerifyTag(f, key));
        }
    }
}

// Frames are handed to the kernel directly while the socket's own buffer is
// empty; what the kernel cannot take must still follow, before any later
// frame, whole.
TEST(SocketManager, FramesLargerThanTheKernelTakesArriveWholeAndInOrder)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    ASSERT_TRUE(peer.accepted());
    auto& m = c.m;
    m.cmd(QStringLiteral("02"));
    const QStringList texts{QString(3000000, QLatin1Char('a')), QStringLiteral("small"),
                            QString(2500000, QLatin1Char('c')), QStringLiteral("last")};
    // The peer reads only when the events run, after all four are written.
    for (const QString& t : texts) {
        m.Message(t);
        m.Send_To_Server(h);
    }
    ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 4; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(peer.frames[i].fields.value(11) == texts[i]) << "frame " << i;
    EXPECT_FALSE(peer.reader.failed());
}

TEST(SocketManager, TextOutsideLatin1IsAnErrorToTheCallerAndNothingIsSent)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    c.m.Message(QStringLiteral("price \u20ac5"));
    try {
        c.m.Send_To_Server(h);
        FAIL() << "sent text outside Latin-1";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, sockerr::NotLatin1);
        EXPECT_TRUE(e.Description.contains(QLatin1String("Message")));
        EXPECT_FALSE(e.Description.contains(QLatin1String("price")));
    }
    EXPECT_EQ(c.m.Message(), QStringLiteral("price \u20ac5"));  // kept, not altered
    c.m.Message(QStringLiteral("price 5"));
    c.m.Send_To_Server(h);
    ASSERT_TRUE(waitUntil([&] { return !peer.frames.empty(); }));
    settle(30);
    ASSERT_EQ(peer.frames.size(), 1u);
    EXPECT_EQ(peer.frames[0].fields[11], QStringLiteral("price 5"));
}

TEST(SocketManager, RepliesOfOneInstanceWaitForTheHandlerWhileAnotherInstanceNests)
{
    Peer peerA, peerB;
    Client a, b;
    a.open(peerA);
    b.open(peerB);
    std::vector<QString> order;
    int depthA = 0;
    a.onReply = [&](const Received& r) {
        ++depthA;
        EXPECT_EQ(depthA, 1) << "a reply of the same instance was delivered inside its handler";
        order.push_back(QStringLiteral("A%1 begin").arg(r.text));
        if (r.text == QLatin1String("1")) {
            peerA.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("2")));
            peerB.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("1")));
            // Events run inside the handler: B's reply is handled here, and
            // A's second reply is read but held back.
            EXPECT_TRUE(waitUntil([&] { return b.got.size() == 1 && a.m.queuedEvents() == 1; }));
        }
        order.push_back(QStringLiteral("A%1 end").arg(r.text));
        --depthA;
    };
    b.onReply = [&](const Received& r) { order.push_back(QStringLiteral("B%1").arg(r.text)); };

    peerA.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return a.got.size() == 2; }));
    EXPECT_EQ(order, (std::vector<QString>{"A1 begin", "B1", "A1 end", "A2 begin", "A2 end"}));
}

// The open returns before the server answers; a refusal, or no answer
// within the limit, comes later as ErrorInfo and ends that connection.
TEST(SocketManager, AFailedConnectComesAsErrorInfoAndEndsItsConnection)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusedPort = QString::number(closed.serverPort());
    closed.close();

    struct Case {
        const char* name;
        QString server, port;
        int limitMs;
    } cases[] = {
        {"refused", "127.0.0.1", refusedPort, 5000},
        // TEST-NET-1 is never routed: either no answer or "unreachable".
        {"unreachable", "192.0.2.1", "9", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client cl;
        cl.m.SetConnectTimeoutMs(c.limitMs);
        const qint32 h = cl.m.OpenConnection(c.server, c.port);
        cl.m.AddConnection(QString::number(h), c.server, c.port);
        EXPECT_TRUE(cl.got.empty());  // never inside the call
        EXPECT_FALSE(cl.m.Ended(h));
        ASSERT_TRUE(waitUntil([&] { return !cl.got.empty(); }, c.limitMs + 10000));
        zoltest::settle(50);
        ASSERT_EQ(cl.got.size(), 1u);
        EXPECT_TRUE(cl.got[0].error);
        EXPECT_EQ(cl.got[0].number, sockerr::ConnectFailed);
        EXPECT_TRUE(cl.got[0].text.startsWith(QStringLiteral("Could not connect to ") + c.server + QLatin1Char(':') +
                                              c.port + QStringLiteral(": ")))
            << cl.got[0].text.toStdString();
        EXPECT_TRUE(cl.m.Ended(h));
        EXPECT_EQ(cl.m.EndText(h), cl.got[0].text);
        EXPECT_EQ(errorOf([&] { cl.m.Send_To_Server(QString::number(h)); }), sockerr::NotConnected);
        cl.m.CloseConnection(QString::number(h));  // the console still closes it on disconnect
    }
    EXPECT_EQ(TcpSocketManager::DefaultConnectTimeoutMs, 5000);
}

// The limit covers the connect alone. While the notification that the
// connect was made is still being handled, the deferred delete of the
// limit cannot run; when that handling lets events run for longer than the
// limit (a handler further along that nests the event loop, on a loaded
// machine), the connection made stays open all the same, and afterwards too.
TEST(SocketManager, AConnectionMadeInsideNestedEventProcessingOutlivesTheConnectLimit)
{
    constexpr int kLimitMs = 200;
    Peer peer;
    Client c;
    c.m.SetConnectTimeoutMs(kLimitMs);
    const QString h = c.open(peer);
    const QList<QTcpSocket*> sockets = c.m.findChildren<QTcpSocket*>();
    ASSERT_EQ(sockets.size(), 1);
    bool nestedDone = false;
    QObject::connect(sockets[0], &QTcpSocket::connected, [&] {
        settle(3 * kLimitMs);
        nestedDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return nestedDone; }, 10000));
    settle(2 * kLimitMs);
    EXPECT_TRUE(c.got.empty()) << c.got.front().text.toStdString();
    EXPECT_FALSE(c.m.Ended(h.toInt()));
    EXPECT_FALSE(peer.closedByClient);
    c.m.cmd(QStringLiteral("05"));
    c.m.Send_To_Server(h);
    EXPECT_TRUE(waitUntil([&] { return peer.frames.size() == 1; }));
}

TEST(SocketManager, BadOpenArgumentsAreAnErrorToTheCaller)
{
    struct Case {
        const char* name;
        QString server, port;
    } cases[] = {
        {"not a port", "127.0.0.1", "abc"},
        {"port 0", "127.0.0.1", "0"},
        {"no server", "", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpSocketManager m;
        EXPECT_EQ(errorOf([&] { m.OpenConnection(c.server, c.port); }), sockerr::BadArgument);
    }
}

// The reserve's edge: an open goes through while it leaves the reserve whole
// and is refused as soon as it would take one of the reserve, opening
// nothing then.
TEST(SocketManager, AnOpenIsRefusedExactlyWhenItWouldTakeOneOfTheReserve)
{
    Peer peer;
    Client c;
    for (const int free : {DescriptorReserve + 1, DescriptorReserve}) {
        SCOPED_TRACE(free);
        zoltest::OpenFileLimit limit(free);
        ASSERT_TRUE(limit.ok());
        // Exactly `free`: a descriptor numbered above the new limit counts
        // as open there, yet leaves a number below the limit free.
        rlimit exact{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &exact), 0);
        exact.rlim_cur -= rlim_t(FreeDescriptors(DescriptorReserve + 16) - free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exact), 0);
        ASSERT_EQ(FreeDescriptors(DescriptorReserve + 2), free);
        QString handle;
        const long refused = errorOf([&] { handle = c.open(peer); });
        EXPECT_EQ(refused, free > DescriptorReserve ? 0 : sockerr::NoDescriptors);
        // An open takes the one descriptor of its socket; a refused one none.
        EXPECT_EQ(FreeDescriptors(DescriptorReserve + 2), DescriptorReserve);
        if (!handle.isEmpty())
            c.m.CloseConnection(handle);
    }
    settle(20);
    EXPECT_TRUE(c.got.empty());
}

// Near the limit on open files, an open that would take one of the
// descriptors kept for the windows, the logs and the settings is refused as
// that open's own error, naming the server and the limit; the reserve stays
// free, the connections made before go on, and once some are closed the
// same instance opens again.
TEST(SocketManager, AnOpenThatWouldReachIntoTheDescriptorReserveIsRefusedAndTheManagerGoesOn)
{
    Peer peer;
    Client c;
    std::vector<QString> opened;
    vb::AppError refused(0);
    {
        // Each connection takes two descriptors here: the peer's end is in
        // this process too.
        zoltest::OpenFileLimit limit(DescriptorReserve + 8);
        ASSERT_TRUE(limit.ok());
        for (int i = 0; i < 20 && refused.Number == 0; ++i) {
            try {
                QTcpSocket* before = peer.conn;
                opened.push_back(c.open(peer));
                ASSERT_TRUE(waitUntil([&] { return peer.conn != before; }));
            } catch (const vb::AppError& e) {
                refused = e;
            }
        }
        ASSERT_EQ(refused.Number, sockerr::NoDescriptors);
        EXPECT_GE(opened.size(), 2u);
        EXPECT_EQ(refused.Source, QStringLiteral("ZOLSocketManager.OpenConnection"));
        EXPECT_TRUE(refused.Description.startsWith(QStringLiteral("Could not open a connection to 127.0.0.1:") +
                                                   peer.port() + QStringLiteral(": ")))
            << refused.Description.toStdString();
        EXPECT_TRUE(refused.Description.contains(QStringLiteral("(its limit is %1)").arg(zol::OpenFileLimit())))
            << refused.Description.toStdString();
        // The reserve is whole, but for the peer's end of the last
        // connection, which the peer took after that open.
        EXPECT_GE(FreeDescriptors(DescriptorReserve), DescriptorReserve - 1);

        settle(50);
        EXPECT_TRUE(c.got.empty());  // no connection was ended
        for (const QString& h : opened)
            EXPECT_FALSE(c.m.Ended(h.toInt()));
        c.m.cmd(QStringLiteral("05"));
        c.m.Send_To_Server(opened.back());
        EXPECT_TRUE(waitUntil([&] { return peer.frames.size() == 1; }));

        c.m.CloseConnection(opened[0]);
        c.m.CloseConnection(opened[1]);
        opened.erase(opened.begin(), opened.begin() + 2);
        QTcpSocket* before = peer.conn;
        const QString again = c.open(peer);
        opened.push_back(again);
        ASSERT_TRUE(waitUntil([&] { return peer.conn != before; }));
        c.m.Send_To_Server(again);
        EXPECT_TRUE(waitUntil([&] { return peer.frames.size() == 2; }));
        EXPECT_TRUE(c.got.empty());
    }
    for (const QString& h : opened)
        c.m.CloseConnection(h);
}

TEST(SocketManager, AnUnknownHandleIsAnErrorToTheCaller)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    const QString other = QString::number(h.toInt() + 1000);
    EXPECT_EQ(errorOf([&] { c.m.Send_To_Server(other); }), sockerr::UnknownHandle);
    EXPECT_EQ(errorOf([&] { c.m.Send_To_Server(QStringLiteral("abc")); }), sockerr::UnknownHandle);
    EXPECT_EQ(errorOf([&] { c.m.AddConnection(other, {}, {}); }), sockerr::UnknownHandle);
    EXPECT_EQ(errorOf([&] { c.m.SetSentinels(other, {}, {}); }), sockerr::UnknownHandle);
    EXPECT_EQ(errorOf([&] { c.m.CloseConnection(other); }), sockerr::UnknownHandle);
    c.m.CloseConnection(h);
    EXPECT_EQ(errorOf([&] { c.m.CloseConnection(h); }), sockerr::UnknownHandle);
}

TEST(SocketManager, AServerCloseComesAsErrorInfoAfterTheRepliesBeforeIt)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    bool endedAtTheReply = true;
    c.onReply = [&](const Received&) { endedAtTheReply = c.m.Ended(h.toInt()); };
    peer.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("last words")));
    peer.conn->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return c.got.size() == 2; }));
    EXPECT_FALSE(endedAtTheReply);  // the end is not reported ahead of a reply before it
    EXPECT_TRUE(c.m.Ended(h.toInt()));
    EXPECT_EQ(c.m.EndText(h.toInt()), c.got[1].text);
    EXPECT_FALSE(c.got[0].error);
    EXPECT_EQ(c.got[0].text, QStringLiteral("last words"));
    EXPECT_TRUE(c.got[1].error);
    EXPECT_EQ(c.got[1].number, sockerr::PeerClosed);
    EXPECT_TRUE(c.got[1].text.contains(QLatin1String("closed")));
    EXPECT_EQ(errorOf([&] { c.m.Send_To_Server(h); }), sockerr::NotConnected);
    c.m.CloseConnection(h);  // the console still closes it on disconnect
}

TEST(SocketManager, AMalformedOrOversizedReplyRaisesErrorInfoAndClosesTheConnection)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", "HTTP/1.1 400 Bad Request\r\n\r\n"},
        {"oversized", replyFrame(QStringLiteral("03"), QStringLiteral("00"), QString(2000, QLatin1Char('s')))},
        {"command frame", wire::EncodeFrame(wire::Command, CommandHeader().toFields(), {}, 1000, 1, 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Peer peer;
        Client c;
        c.m.SetMaxFrameBytes(1000);
        const QString h = c.open(peer);
        peer.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("ok")) + k.bytes);
        ASSERT_TRUE(waitUntil([&] { return c.got.size() == 2; }));
        EXPECT_FALSE(c.got[0].error);
        EXPECT_TRUE(c.got[1].error);
        EXPECT_EQ(c.got[1].number, sockerr::MalformedFrame);
        EXPECT_FALSE(c.got[1].text.contains(QLatin1String("sss")));
        EXPECT_TRUE(waitUntil([&] { return peer.closedByClient; }));
        EXPECT_EQ(errorOf([&] { c.m.Send_To_Server(h); }), sockerr::NotConnected);
        settle(30);
        EXPECT_EQ(c.got.size(), 2u);  // one report, no second one for the close
    }
}

TEST(SocketManager, CloseConnectionDropsRepliesNotYetDelivered)
{
    Peer peer;
    Client c;
    const QString h = c.open(peer);
    c.onReply = [&](const Received&) {
        EXPECT_TRUE(waitUntil([&] { return c.m.queuedEvents() == 2; }));
        c.m.CloseConnection(h);
    };
    QByteArray three;
    for (const char* t : {"1", "2", "3"})
        three += replyFrame(QStringLiteral("03"), QStringLiteral("00"), QLatin1String(t));
    peer.send(three);
    ASSERT_TRUE(waitUntil([&] { return !c.got.empty(); }));
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient; }));
    settle(50);
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0].text, QStringLiteral("1"));
}

TEST(SocketManager, ReleasingTheInstanceInsideItsOwnEventIsSafe)
{
    Peer peer;
    auto owned = CreateSocketManager();
    QPointer<ZOLSocketManager> watch(owned.get());
    int delivered = 0;
    QObject::connect(owned.get(), &ZOLSocketManager::ProcessCmd, [&](const udtMessageHeader&, const QString&) {
        ++delivered;
        EXPECT_TRUE(waitUntil([&] { return static_cast<TcpSocketManager*>(owned.get())->queuedEvents() == 1; }));
        owned.reset();  // the owner lets go while its event is being handled
    });
    const qint32 h = owned->OpenConnection(QStringLiteral("127.0.0.1"), peer.port());
    owned->AddConnection(QString::number(h), QStringLiteral("127.0.0.1"), peer.port());
    peer.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("1")) +
              replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.isNull();
    }));
    settle(30);
    EXPECT_EQ(delivered, 1);

    // Right after CloseConnection, with a reply on its way.
    Peer peer2;
    auto second = CreateSocketManager();
    QPointer<ZOLSocketManager> watch2(second.get());
    QObject::connect(second.get(), &ZOLSocketManager::ProcessCmd,
                     [&](const udtMessageHeader&, const QString&) { ADD_FAILURE() << "delivered after close"; });
    const QString h2 = QString::number(second->OpenConnection(QStringLiteral("127.0.0.1"), peer2.port()));
    peer2.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("late")));
    second->CloseConnection(h2);
    second.reset();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch2.isNull();
    }));
    settle(30);
}

TEST(SocketManager, AnErrorEscapingAHandlerIsReportedAndEndsTheProgram)
{
    EndRecorder end;
    end.install();
    Peer peer;
    Client c;
    c.open(peer);
    c.onReply = [](const Received&) { vb::Raise(vb::ErrObjectNotSet); };
    peer.send(replyFrame(QStringLiteral("03"), QStringLiteral("00"), QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return end.calls == 1; }));
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_TRUE(zoltest::dialogs().shown[0].prompt.contains(QLatin1String("91")));
}

TEST(SocketManager, TheFactoryHandsOutAFakeThatRecordsAndDeliversLikeTheRealOne)
{
    FakeSocketManager* fake = nullptr;
    ReplacedSeam fakes(socketManagerSeam, [&] {
        fake = new FakeSocketManager;
        return SocketManagerPtr(fake);
    });
    SocketManagerPtr m = CreateSocketManager();
    ASSERT_EQ(m.get(), fake);

    const QString h = QString::number(m->OpenConnection(QStringLiteral("srv"), QStringLiteral("29432")));
    m->cmd(QStringLiteral("03"));
    m->Message(QStringLiteral("one"));
    m->Send_To_Server(h);
    m->Message(QStringLiteral("two"));
    fake->failNext.insert(QStringLiteral("Send_To_Server"), vb::AppError(sockerr::NotConnected));
    EXPECT_EQ(errorOf([&] { m->Send_To_Server(h); }), sockerr::NotConnected);
    ASSERT_EQ(fake->sent.size(), 1);
    EXPECT_EQ(fake->sent[0].header.Message, QStringLiteral("one"));
    EXPECT_EQ(fake->sent[0].header.cmd, QStringLiteral("03"));
    EXPECT_EQ(fake->calls, (QStringList{"OpenConnection srv 29432", "Send_To_Server 1"}));

    int depth = 0, seen = 0;
    QObject::connect(m.get(), &ZOLSocketManager::ProcessCmd, [&](const udtMessageHeader&, const QString&) {
        EXPECT_EQ(++depth, 1);
        ++seen;
        settle(20);  // events run inside the handler; the second reply waits
        --depth;
    });
    fake->deliver({}, QStringLiteral("a"));
    fake->deliver({}, QStringLiteral("b"));
    EXPECT_EQ(seen, 0);
    ASSERT_TRUE(waitUntil([&] { return seen == 2; }));
}
