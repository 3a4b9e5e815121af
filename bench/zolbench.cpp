// Round trips through ZOLSocketManager against zolappserver on loopback,
// side by side with a minimal raw QTcpSocket ping-pong that moves the same
// number of bytes each way against an echo process.
//
//   zolbench [--quick] [--rounds N] [--stress-rounds N] [--connections N] [--out FILE]
//   zolbench --echo-server      (the raw side's peer; started by zolbench)

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Peer.h"
#include "PerformanceNotes.h"
#include "RawEcho.h"
#include "runtime/ResourceLimits.h"
#include "platform/appserver/TcpSocketManager.h"
#include "protocol/WireCodec.h"

namespace {

// Each connect, peer start and waitFor loop gets this limit on its own; it does not bound the run
// as a whole.
constexpr int kLimitMs = 10000;  // any single wait

// Ends the run here, however deep in it, and the peers with it.
[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "zolbench: %s\n", qPrintable(why));
    // std::exit does not unwind the stack, so the Peer objects living in main are never destroyed;
    // the peers have to be ended explicitly here or they would outlive the run.
    zolbench::Peer::EndAll();
    std::exit(1);
}

// Any start failure ends the run with the reason that peer.start put into why; on success the port
// the peer reports is returned, which main needs because both peers are started on port 0 or no
// fixed port.
quint16 startPeer(zolbench::Peer& peer, const QString& program, const QStringList& args, const QByteArray& tag)
{
    QString why;
    if (!peer.start(program, args, tag, kLimitMs, why))
        die(why);
    return peer.port();
}

// Lets events run until done() holds; a stuck peer ends the run.
void waitFor(const std::function<bool()>& done, const char* what)
{
    // The deadline is created per call, so every wait gets the full kLimitMs afresh, even when
    // several waits follow one another.
    QDeadlineTimer deadline(kLimitMs);
    while (!done()) {
        if (deadline.hasExpired())
            die(QStringLiteral("no answer within %1 ms while waiting for %2").arg(kLimitMs).arg(what));
        // With WaitForMoreEvents the call blocks for up to 50 ms when nothing is pending, so
        // done() and the deadline are rechecked at least that often without spinning the CPU.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

// ---- Raw ping-pong: [u32 length][u32 reply length][payload] each way ----------

int echoServer()
{
    return zolbench::RunEchoServer();
}

// One raw connection to the echo peer; replies only grows and is what measure watches to see that
// a round trip has finished.
struct RawClient {
    QTcpSocket socket;
    // Bytes read but not yet counted; every read is appended here and handed to TakeReplies, whose
    // count is added to replies.
    QByteArray buf;
    qint64 replies = 0;
    void open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(kLimitMs))
            die(QStringLiteral("raw connect: %1").arg(socket.errorString()));
        // Disables Nagle's algorithm, so small requests are not held back waiting for earlier data
        // to be acknowledged.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The lambda captures this, so a RawClient must stay at one address after open(); main
        // keeps each one behind a unique_ptr for that reason.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            buf.append(socket.readAll());
            replies += zolbench::TakeReplies(buf);
        });
    }
    // Sends `bytes` in all and asks for `replyBytes` in all back.
    void send(int bytes, int replyBytes)
    {
        // RawRequest builds one request that carries `bytes` in total and tells the echo peer how
        // many bytes to answer with, following the length layout in the section heading.
        socket.write(zolbench::RawRequest(bytes, replyBytes));
        socket.flush();  // as the socket manager and the stand-in do
    }
};

// ---- Through the socket manager -----------------------------------------------

struct Session {
    // The same id is written into the config's sessions entry in main; the two have to agree or
    // the session is refused during connect().
    QString id = QStringLiteral("BENCH001SESSION0000000000000000001");
    QString key1, key2, begin, end;
};

// One connection through the socket manager, plus the counters and the last reply that measure and
// the size calculations read.
struct Managed {
    zol::TcpSocketManager m;
    QString handle;
    qint64 replies = 0;
    // Header and text of the most recent ProcessCmd; connect() checks its status, and replyBytes()
    // encodes it again.
    zol::udtMessageHeader last;
    QString lastText;

    Managed()
    {
        // Every delivered reply is counted and then acknowledged at once with CommandDone(true),
        // so the socket manager's own bookkeeping is never what holds up the next send.
        QObject::connect(&m, &zol::ZOLSocketManager::ProcessCmd, [this](const zol::udtMessageHeader& mh, const QString& s) {
            ++replies;
            last = mh;
            lastText = s;
            m.CommandDone(true);
        });
        // Any error report from the socket manager ends the whole run rather than being counted as
        // a failed round trip.
        QObject::connect(&m, &zol::ZOLSocketManager::ErrorInfo,
                         [](qint32 n, const QString& s) { die(QStringLiteral("ErrorInfo %1: %2").arg(n).arg(s)); });
    }
    void connect(quint16 port, const Session& s)
    {
        // OpenConnection returns a number; its decimal text serves as the handle for AddConnection
        // and for every later Send_To_Server.
        handle = QString::number(m.OpenConnection(QStringLiteral("127.0.0.1"), QString::number(port)));
        m.AddConnection(handle, QStringLiteral("127.0.0.1"), QString::number(port));
        // The first reply on a fresh Managed is taken as the ready reply; the count of 1 depends
        // on connect() running only once per object.
        waitFor([&] { return replies == 1; }, "the ready reply");
        set(QStringLiteral("01"), QStringLiteral("N"), (s.id + QStringLiteral("servertest")).leftJustified(500));
        // set() has just written OptionIn "02", so this call must come after it to send the login
        // with "01".
        m.OptionIn(QStringLiteral("01"));
        m.Send_To_Server(handle);
        waitFor([&] { return replies == 2; }, "the connected reply");
        // Status "01" counts as acceptance; any other status ends the run and prints the reply
        // text.
        if (last.strStatus != QLatin1String("01"))
            die(QStringLiteral("the stand-in refused the session: %1").arg(lastText));
        // Keys and sentinels are set only after the unsealed login exchange, so they apply to the
        // frames sent from then on; commandBytes() assumes the same values.
        m.SetKeys(s.key1, s.key2);
        m.SetSentinels(handle, s.begin, s.end);
    }
    void set(const QString& cmd, const QString& encrypt, const QString& message)
    {
        // Writes every header field again, so each scenario's command, encryption flag and message
        // replace whatever the previous scenario or the login left behind.
        m.Task_App(QStringLiteral("HUB"));
        m.Task_Module(QStringLiteral("HUB"));
        m.Task_Task(QStringLiteral("UTILITY"));
        m.Database(QStringLiteral("DB"));
        m.RecName(QStringLiteral("RN"));
        m.cmd(cmd);
        m.OptionIn(QStringLiteral("02"));
        m.status(QStringLiteral("00"));
        m.Encrypt(encrypt);
        m.Message(message);
        m.RecSize(QStringLiteral("0001"));
        m.NumRecs(QStringLiteral("0001"));
    }
    // Bytes of the frame the current header makes, and of the last reply.
    int commandBytes(const Session& s) const
    {
        // The seal is made from the session's sentinels and a tag key derived from key1 and key2;
        // the encoded size found here is the byte count the raw path is told to send.
        zol::wire::Seal seal{true, s.begin, s.end, true, zol::wire::TagKey(s.key1, s.key2)};
        return int(zol::wire::EncodeFrame(zol::wire::Command, m.header().toFields(), seal,
                                          zol::wire::DefaultMaxBodyBytes, 1, 2).size());
    }
    int replyBytes() const
    {
        // The reply is rebuilt from the last header's fields plus its text and encoded with an
        // empty seal; the result is the byte count the echo peer is asked to return.
        QStringList f = last.toFields();
        f.append(lastText);
        return int(zol::wire::EncodeFrame(zol::wire::Reply, f, {}, zol::wire::DefaultMaxBodyBytes, 1, 2).size());
    }
};

// ---- Figures ------------------------------------------------------------------

struct Result {
    QString scenario, path;
    int cmdBytes = 0, replyBytes = 0, connections = 1;
    qint64 rounds = 0;
    double seconds = 0;
    // One entry per round trip, in nanoseconds from the send to the moment the reply is seen.
    std::vector<qint64> latNs;
    double perSecond() const { return rounds / seconds; }
    // Nearest-rank percentile in microseconds, taken from a sorted copy on each call; with no
    // samples it returns 0.
    double pct(double p) const
    {
        if (latNs.empty())
            return 0;
        std::vector<qint64> v = latNs;
        std::sort(v.begin(), v.end());
        // Example: with 10 samples and p 0.5, ceil(5) - 1 gives index 4, the fifth smallest; the
        // min keeps p 1.0 at the last index.
        const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
        return double(v[i]) / 1000.0;
    }
};

// One outstanding round trip per connection; every connection sends again as
// soon as its reply is in.
template <typename Conn>
Result measure(const QString& scenario, const QString& path, std::vector<Conn*> conns, qint64 roundsEach,
               const std::function<void(Conn&)>& send)
{
    Result r;
    r.scenario = scenario;
    r.path = path;
    r.connections = int(conns.size());
    // Each connection has its own timer, restarted at every send, so its latency covers only its
    // own outstanding round trip.
    std::vector<QElapsedTimer> started(conns.size());
    std::vector<qint64> seen(conns.size()), sent(conns.size());
    r.latNs.reserve(size_t(roundsEach) * conns.size());
    QElapsedTimer total;
    total.start();
    for (size_t i = 0; i < conns.size(); ++i) {
        // Reply counters carry over from login and warm-up, so only replies above this baseline
        // count toward the run.
        seen[i] = conns[i]->replies;
        started[i].start();
        send(*conns[i]);
        sent[i] = 1;
    }
    qint64 done = 0;
    const qint64 want = roundsEach * qint64(conns.size());
    waitFor(
        [&] {
            for (size_t i = 0; i < conns.size(); ++i) {
                // Several replies may have come in since the last check; the loop drains all of
                // them, and each one is timed against the connection's current timer.
                while (conns[i]->replies > seen[i]) {
                    ++seen[i];
                    ++done;
                    r.latNs.push_back(started[i].nsecsElapsed());
                    // A connection stops sending once it has sent roundsEach requests but is still
                    // drained until all its replies are in.
                    if (sent[i] < roundsEach) {
                        started[i].start();
                        send(*conns[i]);
                        ++sent[i];
                    }
                }
            }
            // want is roundsEach times the number of connections, e.g. 200 × 100 = 20000 in the
            // default burst.
            return done >= want;
        },
        "replies");
    // The total includes the first sends, so rounds / seconds is the overall rate across all
    // connections together.
    r.seconds = double(total.nsecsElapsed()) / 1e9;
    r.rounds = done;
    return r;
}

// The first "model name" line of /proc/cpuinfo is used; if the file cannot be opened or has no
// such line, the CPU architecture name is used instead.
QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    return QSysInfo::currentCpuArchitecture();
}

// One scenario: the socket manager's figures beside the raw floor's, and
// how far each may be from the floor.
struct Pair {
    Result viaManager, viaRaw;
    // Set per scenario from Kind::timeGoal; p99Goal is the same 2.0 for every scenario.
    double timeGoal = 0;  // round trip time (1 / rate) as a multiple of the raw one
    double p99Goal = 2.0;
    // Mean time of a round trip relative to the raw path's.
    double timeRatio() const { return viaRaw.perSecond() / viaManager.perSecond(); }
    double p99Ratio() const { return viaManager.pct(0.99) / viaRaw.pct(0.99); }
    // Both ratios have to be within their goals for the scenario to count as met.
    bool met() const { return timeRatio() <= timeGoal && p99Ratio() <= p99Goal; }
    QString verdict() const
    {
        return QStringLiteral("%1: round trip %2× the raw one (goal ≤ %3×), p99 %4× the raw p99 (goal ≤ %5×): %6")
            .arg(viaManager.scenario)
            .arg(timeRatio(), 0, 'f', 2)
            .arg(timeGoal, 0, 'f', 1)
            .arg(p99Ratio(), 0, 'f', 2)
            .arg(p99Goal, 0, 'f', 1)
            .arg(met() ? QStringLiteral("met") : QStringLiteral("MISSED"));
    }
};

QString table(const std::vector<Pair>& pairs)
{
    QString t = QStringLiteral("| Scenario | Path | Connections | Bytes out / back | Round trips | Round trips/s | "
                               "p50 µs | p99 µs | Time × raw | p99 × raw |\n"
                               "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Pair& p : pairs) {
        // Two rows per scenario, the manager's first; on the raw row the ratio columns are fixed
        // at 1.00, since it is its own reference.
        for (const Result* r : {&p.viaManager, &p.viaRaw}) {
            const bool raw = r == &p.viaRaw;
            t += QStringLiteral("| %1 | %2 | %3 | %4 / %5 | %6 | %7 | %8 | %9 | %10 | %11 |\n")
                     .arg(r->scenario, r->path)
                     .arg(r->connections)
                     .arg(r->cmdBytes)
                     .arg(r->replyBytes)
                     .arg(r->rounds)
                     .arg(qRound64(r->perSecond()))
                     .arg(r->pct(0.50), 0, 'f', 1)
                     .arg(r->pct(0.99), 0, 'f', 1)
                     .arg(raw ? QStringLiteral("1.00") : QString::number(p.timeRatio(), 'f', 2),
                          raw ? QStringLiteral("1.00") : QString::number(p.p99Ratio(), 'f', 2));
        }
    }
    return t;
}

QString randomText(int n)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return s;
}

}  // namespace

int main(int argc, char* argv[])
{
    zolbench::EndOnUncaughtError("zolbench");
    // The returned limit is only reported, in the Machine section of the Markdown output.
    const long files = zol::RaiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption echo(QStringLiteral("echo-server"), QStringLiteral("Run as the raw ping-pong peer."));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Round trips of the small frames."),
                                    QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption stressRounds(QStringLiteral("stress-rounds"),
                                          QStringLiteral("Round trips of the stress message on one connection."),
                                          QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption connections(QStringLiteral("connections"),
                                         QStringLiteral("Parallel connections of the stress burst (up to 990)."),
                                         QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Write the figures as Markdown here."),
                                 QStringLiteral("file"));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("A run of a few seconds, for checking (a tenth of the round trips); "
                                                  "writes no figures unless --out is given."));
    p.addOptions({echo, rounds, stressRounds, connections, out, quick});
    p.process(app);
    // This is how zolbench starts its own raw peer: it runs itself again with --echo-server, and
    // that process returns here before any benchmark setup.
    if (p.isSet(echo))
        return echoServer();

    // --quick divides every round count by 10, e.g. the default 20000 small round trips become
    // 2000.
    const qint64 scale = p.isSet(quick) ? 10 : 1;
    // The floor of 1 also covers values that do not parse, which toLongLong turns into 0.
    const qint64 nSmall = std::max<qint64>(1, p.value(rounds).toLongLong() / scale);
    const qint64 nStress = std::max<qint64>(1, p.value(stressRounds).toLongLong() / scale);
    const QString loadBefore = zolbench::LoadAverage();
    // Values outside the range are clamped, e.g. 5000 becomes 990 and 0 becomes 1.
    const int nConn = std::clamp(p.value(connections).toInt(), 1, 990);

    // A session with keys and sentinels drawn for this run.
    Session s;
    s.key1 = randomText(24);
    s.key2 = randomText(24);
    s.begin = QStringLiteral("<") + randomText(8);
    s.end = randomText(8) + QStringLiteral(">");
    QTemporaryDir dir;
    // The sessions entry repeats the values drawn just above, so zolappserver accepts this run's
    // login, keys and sentinels; server GL01 gets port 0 and its real port comes from the peer's
    // startup.
    const QJsonObject cfg{
        {"sessions", QJsonArray{QJsonObject{{"strSessionID", s.id}, {"strKeyString1", s.key1},
                                            {"strKeyString2", s.key2}, {"strBeginSentinel", s.begin},
                                            {"strEndSentinel", s.end}}}},
        {"servers", QJsonArray{QJsonObject{{"name", "GL01"}, {"port", 0}}}}};
    QFile cf(dir.filePath(QStringLiteral("config.json")));
    if (!cf.open(QIODevice::WriteOnly) || cf.write(QJsonDocument(cfg).toJson()) < 0)
        die(QStringLiteral("cannot write %1").arg(cf.fileName()));
    cf.close();
    // The file holds the session keys, so only the owner may read or write it.
    QFile::setPermissions(cf.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Command 02 gets the stress reply; any other command, such as the small command 10, gets
    // status 00 with the text PONG.
    const QString script = QStringLiteral(R"({"rules": [{"match": {"cmd": "02"}, "replies": [{"stress": true}]}],
                                             "default": [{"status": "00", "text": "PONG"}]})");
    QFile sf(dir.filePath(QStringLiteral("script.json")));
    if (!sf.open(QIODevice::WriteOnly) || sf.write(script.toUtf8()) < 0)
        die(QStringLiteral("cannot write %1").arg(sf.fileName()));
    sf.close();

    zolbench::Peer standIn, echoPeer;
    // --port 0 lets the system pick a free port, which startPeer returns once the peer has
    // reported it.
    const quint16 appPort = startPeer(standIn, QStringLiteral(ZOL_BINARY_DIR "/tools/zolappserver/zolappserver"),
                                      {QStringLiteral("--config"), cf.fileName(), QStringLiteral("--script"),
                                       sf.fileName(), QStringLiteral("--port"), QStringLiteral("0"),
                                       QStringLiteral("--no-log")},
                                      "LISTENING GL01");
    const quint16 echoPort =
        startPeer(echoPeer, QCoreApplication::applicationFilePath(), {QStringLiteral("--echo-server")}, "LISTENING ECHO");

    // 8 + 7800 + 14 characters, the 7822 named in the scenario titles.
    const QString stressMessage = QStringLiteral("the info") + QString(7800, QLatin1Char('X')) +
                                  QStringLiteral("end of message");
    struct Kind {
        QString name, cmd, encrypt, message;
        qint64 rounds;
        int connections;
        double timeGoal;
    };
    // The burst rounds are per connection: 5000 / 100 * 4 = 200 each by default; the division
    // truncates, e.g. 5000 / 990 = 5, so 20 each, and the max keeps at least 1.
    const std::vector<Kind> kinds = {
        {QStringLiteral("small command (Encrypt \"Y\")"), "10", "Y", "PING", nSmall, 1, 1.3},
        {QStringLiteral("stress message, 7822 characters (Encrypt \"X\")"), "02", "X", stressMessage, nStress, 1, 1.5},
        {QStringLiteral("stress burst, 7822 characters"), "02", "X", stressMessage, std::max<qint64>(1, nStress / nConn * 4),
         nConn, 2.0},
    };

    std::vector<Pair> pairs;
    for (const Kind& k : kinds) {
        std::vector<std::unique_ptr<Managed>> managed;
        std::vector<std::unique_ptr<RawClient>> raw;
        std::vector<Managed*> mp;
        std::vector<RawClient*> rp;
        // Every connection of both paths is opened and logged in before any timing starts, so
        // connect time is not part of the figures.
        for (int i = 0; i < k.connections; ++i) {
            managed.push_back(std::make_unique<Managed>());
            managed.back()->connect(appPort, s);
            managed.back()->set(k.cmd, k.encrypt, k.message);
            mp.push_back(managed.back().get());
            raw.push_back(std::make_unique<RawClient>());
            raw.back()->open(echoPort);
            rp.push_back(raw.back().get());
        }
        // One warm-up round trip each, which also gives the reply's size.
        Managed& first = *managed.front();
        // The warm-up's result is thrown away, but it leaves this kind's reply in last and
        // lastText, which replyBytes() needs.
        measure<Managed>(k.name, {}, mp, 1, [](Managed& m) { m.m.Send_To_Server(m.handle); });
        // Every Managed got the same set() call, so the first one's header stands for all
        // connections.
        const int cmdBytes = first.commandBytes(s);
        const int replyBytes = first.replyBytes();
        // The raw path warms up too, with exactly the sizes just found, so both paths start
        // measuring from the same state.
        measure<RawClient>(k.name, {}, rp, 1, [&](RawClient& c) { c.send(cmdBytes, replyBytes); });

        // The two paths are measured one after the other, not interleaved, so load that changes in
        // between affects only one of them.
        Result viaManager = measure<Managed>(k.name, QStringLiteral("ZOLSocketManager → zolappserver"), mp, k.rounds,
                                             [](Managed& m) { m.m.Send_To_Server(m.handle); });
        Result viaRaw = measure<RawClient>(k.name, QStringLiteral("raw QTcpSocket → echo"), rp, k.rounds,
                                           [&](RawClient& c) { c.send(cmdBytes, replyBytes); });
        for (Result* r : {&viaManager, &viaRaw}) {
            r->cmdBytes = cmdBytes;
            r->replyBytes = replyBytes;
        }
        // p99Goal keeps its default of 2.0; only the time goal varies by scenario.
        pairs.push_back({viaManager, viaRaw, k.timeGoal});
        std::printf("%s\n", qPrintable(k.name));
        for (const Result* r : {&viaManager, &viaRaw})
            std::printf("  %-34s %8lld round trips  %10.0f /s  p50 %8.1f us  p99 %8.1f us\n", qPrintable(r->path),
                        static_cast<long long>(r->rounds), r->perSecond(), r->pct(0.5), r->pct(0.99));
        std::printf("  ratio to raw: round trip %.2fx, p99 %.2fx\n", pairs.back().timeRatio(),
                    pairs.back().p99Ratio());
        std::fflush(stdout);
    }
    const QString loadAfter = zolbench::LoadAverage();
    std::printf("\n");
    for (const Pair& pr : pairs)
        std::printf("%s\n", qPrintable(pr.verdict()));
    std::printf("load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAfter));
    std::fflush(stdout);
    // Both peers are ended once all figures are in memory, before any file is written.
    standIn.end();
    echoPeer.end();

    if (p.isSet(out)) {
        QString md;
        md += QStringLiteral("# Performance of the socket manager\n\n");
        md += QStringLiteral("Written by `bench/run` (the program `bench/zolbench.cpp`); run it again to refresh "
                             "these figures.\n\n");
        md += QStringLiteral("## What is measured\n\n"
                             "- **ZOLSocketManager → zolappserver**: the console's path. The header properties are "
                             "set, `Send_To_Server` encodes the command frame (wrapped in the session's sentinels, "
                             "tagged with HMAC-SHA256), the stand-in decodes it, checks sentinels and tag, answers "
                             "from its script and the reply comes back as a `ProcessCmd` event through the event "
                             "loop. The stand-in runs as its own process with its log off.\n"
                             "- **raw QTcpSocket → echo**: the floor. A minimal length-prefixed ping-pong between two "
                             "processes that moves exactly the same number of bytes each way, with no codec, no "
                             "tag and no event queue.\n"
                             "- Each connection has one round trip outstanding and sends the next as soon as its "
                             "reply is in. Latency is from the send to the delivery of the reply; percentiles over "
                             "every round trip of the run. The burst runs many connections at once, as the stress "
                             "test does.\n"
                             "- Small command: command 10 with the message \"PING\"; stress message: command 02 with "
                             "the stress test's 7822-character message, answered by the stand-in's stress reply.\n"
                             "- Both sides hand a frame to the kernel as soon as it is written (`flush()`), the raw path as "
                             "well, so the floor is the best a `QTcpSocket` does here, not one that waits a pass of the "
                             "event loop.\n"
                             "- Reading the figures: on the stress message the gap to the floor is mostly the tag, "
                             "HMAC-SHA256 over 8 KB computed by the client and checked by the stand-in through "
                             "libcrypto (about 6 µs each), and the codec's copies of the 8 KB message. In the burst, "
                             "latency includes waiting behind the other connections at the single-threaded stand-in.\n\n");
        md += QStringLiteral("## Figures\n\n") + table(pairs) + QLatin1Char('\n');
        md += QStringLiteral("\"Time × raw\" is the mean time of a round trip (the inverse of the rate) as a multiple "
                             "of the raw path's; \"p99 × raw\" the same for the 99th percentile.\n\n");
        for (const Pair& pr : pairs)
            md += QStringLiteral("- ") + pr.verdict() + QLatin1Char('\n');
        md += QLatin1Char('\n');
        md += QStringLiteral("## Machine\n\n- %1, %2 logical CPUs\n- %3, Qt %4\n- open-file limit after raising: %5\n"
                             "- load average (1, 5, 15 minutes) before the run %6, after it %7; the machine is shared, "
                             "so other work moves every figure\n"
                             "- run %8%9\n")
                  .arg(cpuModel())
                  .arg(QThread::idealThreadCount())
                  .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()))
                  .arg(files)
                  .arg(loadBefore, loadAfter)
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                       p.isSet(quick) ? QStringLiteral(" (--quick)") : QString());
        // Parts written by hand or by the results-window benchmark stay, after ours.
        QFile f(p.value(out));
        // If the output file already exists, everything from the earlier of the two headings
        // onward is kept after the new text; what came before it is replaced.
        if (f.open(QIODevice::ReadOnly)) {
            const QString old = QString::fromUtf8(f.readAll());
            qsizetype other = -1;
            for (const QString& heading : {QStringLiteral("# Where the time of a round trip goes"),
                                           QStringLiteral("# Performance of the results window")}) {
                const qsizetype at = old.indexOf(heading);
                // The earliest of the two headings found is where the kept part begins.
                if (at >= 0 && (other < 0 || at < other))
                    other = at;
            }
            if (other >= 0)
                md += QLatin1Char('\n') + old.mid(other);
            f.close();
        }
        // The file is rewritten in full; a failed open or write ends the run.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(md.toUtf8()) < 0)
            die(QStringLiteral("cannot write %1").arg(f.fileName()));
        std::printf("Figures written to %s\n", qPrintable(f.fileName()));
    }
    return 0;
}
