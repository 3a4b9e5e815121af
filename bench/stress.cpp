// The stress test through the console's own code: the console window
// offscreen connects to GL01 on zolappserver, ConnectToGL01X opens the extra
// connections in one burst, "How Many Tests" 10 and "Send Test(s)" load
// every one, and the stress window's pump sends. Side by side, in the same
// run, a raw baseline: as many plain QTcpSocket connections doing a connect
// and one exchange of the handshake's sizes, then the same closed loop of
// requests of the stress sizes, against an echo process.
//
//   zolstressbench [--quick] [--connections N] [--tests N] [--rounds N] [--out FILE]
//   zolstressbench --echo-server      (the raw side's peer; started by it)
//
// Everything runs on 127.0.0.1; every wait has a time limit.

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QDir>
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
#include <time.h>
#include <unistd.h>
#include <vector>

#include "Peer.h"
#include "PerformanceNotes.h"
#include "RawEcho.h"
#include "app/Startup.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "connection/ConsoleLink.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "console/frmStress.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "runtime/ResourceLimits.h"
#include "hub/HubConfig.h"
#include "protocol/MessageHeaders.h"
#include "protocol/WireCodec.h"
#include "shell/libMain.h"
#include "support/ConsoleStart.h"
#include "support/FakeHub.h"
#include "support/Session.h"
#include "support/SessionConfig.h"
#include "support/SeamFakes.h"
#include "support/ZiveVizuFakes.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace {

constexpr int kLimitMs = 120000;     // any single phase
constexpr int kPeerLimitMs = 20000;  // a peer to say where it listens

// The run ends without unwinding (the console's objects would outlive the
// application otherwise), so the peers it started are ended here.
[[noreturn]] void finish(int code)
{
    std::fflush(stdout);
    zolbench::Peer::EndAll();
    std::_Exit(code);
}

[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "zolstressbench: %s\n", qPrintable(why));
    finish(1);
}

// Lets events run until done() holds; a stuck peer ends the run.
void waitFor(const std::function<bool()>& done, const char* what)
{
    QDeadlineTimer deadline(kLimitMs);
    while (!done()) {
        if (deadline.hasExpired())
            die(QStringLiteral("not done within %1 ms: %2").arg(kLimitMs).arg(what));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// The longest stretch the event loop did not come round, by a 1 ms timer.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestMs = 0;
    LoopWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, since.restart());
        });
    }
    void start()
    {
        longestMs = 0;
        since.start();
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        return longestMs;
    }
};

// CPU time (user and system) of this process and of a peer process, in ms:
// which side of a loop is busy shows which one sets its pace.
double selfCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double peerCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // Fields after the command name, which may hold blanks and brackets.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return 0;
    static const double tick = double(sysconf(_SC_CLK_TCK));
    return (rest[11].toDouble() + rest[12].toDouble()) * 1000.0 / tick;
}

struct CpuSpan {
    qint64 peer = 0;
    double self0 = 0, peer0 = 0;
    double selfMs = 0, peerMs = 0;
    void start()
    {
        self0 = selfCpuMs();
        peer0 = peerCpuMs(peer);
    }
    void stop()
    {
        selfMs = selfCpuMs() - self0;
        peerMs = peerCpuMs(peer) - peer0;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
    return v[i];
}

// ---- Raw side: [u32 length][u32 reply length][payload] each way ------------------------

struct RawClient {
    QTcpSocket socket;
    QByteArray buf;
    int replies = 0;
    bool connected = false;
    std::function<void(RawClient&)> onReply;
    void open(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::connected, [this] {
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connected = true;
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            buf.append(socket.readAll());
            for (int n = zolbench::TakeReplies(buf); n > 0; --n) {
                ++replies;
                if (onReply)
                    onReply(*this);
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(int bytes, int replyBytes) { socket.write(zolbench::RawRequest(bytes, replyBytes)); }
};

// ---- Frame sizes of the console's path -------------------------------------------------

int frameBytes(char kind, const QStringList& fields, bool sealed)
{
    zol::wire::Seal seal{sealed, QStringLiteral("<<B>>"), QStringLiteral("<<E>>"), sealed,
                         zol::wire::TagKey(QStringLiteral("key-one"), QStringLiteral("key-two"))};
    return int(zol::wire::EncodeFrame(kind, fields, sealed ? seal : zol::wire::Seal{}, zol::wire::DefaultMaxBodyBytes,
                                      1, 2).size());
}

struct Sizes {
    int handshakeOut = 0, handshakeBack = 0, testOut = 0, testBack = 0;
};

Sizes pathSizes()
{
    Sizes s;
    zol::CommandHeader v;
    v.Task_App = v.Task_Module = v.Task_Task = QString();
    v.cmd = QStringLiteral("01");
    v.OptionIn = QStringLiteral("01");
    v.status = QStringLiteral("00");
    v.Encrypt = QStringLiteral("N");
    v.Message = QString(500, QLatin1Char('v'));
    s.handshakeOut = frameBytes(zol::wire::Command, v.toFields(), false);
    zol::udtMessageHeader r;
    r.strCmd = r.strOpt = QStringLiteral("01");
    r.strStatus = QStringLiteral("00");
    QStringList ready = r.toFields();
    ready << QStringLiteral("0201") + QString(47, QLatin1Char('i'));
    r.strStatus = QStringLiteral("01");
    QStringList done = r.toFields();
    done << QStringLiteral("Connected");
    s.handshakeBack = frameBytes(zol::wire::Reply, ready, false) + frameBytes(zol::wire::Reply, done, false);
    zol::CommandHeader t;
    t.Task_App = t.Task_Module = QStringLiteral("HUB");
    t.Task_Task = QStringLiteral("UTILITY");
    t.Database = QStringLiteral("DB");
    t.RecName = QStringLiteral("RN");
    t.cmd = t.OptionIn = QStringLiteral("02");
    t.status = QStringLiteral("00");
    t.Encrypt = QStringLiteral("X");
    t.Message = console::StressMessage();
    t.RecSize = t.NumRecs = QStringLiteral("0001");
    s.testOut = frameBytes(zol::wire::Command, t.toFields(), true);
    zol::udtMessageHeader p;
    p.strCmd = QStringLiteral("02");
    p.strStatus = QStringLiteral("00");
    p.strRecName = QStringLiteral("000000007822");
    QStringList back = p.toFields();
    back << QStringLiteral("Processed");
    s.testBack = frameBytes(zol::wire::Reply, back, false);
    return s;
}

// One phase of a side: wall time and the CPU time of both processes.
struct Phase {
    double ms = 0;
    CpuSpan cpu;
};

// The round whose wall time is the median; rounds alternate between the two
// sides, so a slow stretch of a shared machine falls on both.
Phase medianRound(std::vector<Phase> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Phase& x, const Phase& y) { return x.ms < y.ms; });
    return rounds.empty() ? Phase() : rounds[rounds.size() / 2];
}

class RawSide {
public:
    RawSide(quint16 port, qint64 peerPid, int n, const Sizes& sz) : m_port(port), m_peer(peerPid), m_n(n), m_sz(sz) {}

    Phase connect()
    {
        Phase f;
        f.cpu.peer = m_peer;
        f.cpu.start();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < m_n; ++i) {
            m_clients.push_back(std::make_unique<RawClient>());
            RawClient* c = m_clients.back().get();
            const Sizes sz = m_sz;
            QObject::connect(&c->socket, &QTcpSocket::connected,
                             [c, sz] { c->send(sz.handshakeOut, sz.handshakeBack); });
            c->open(m_port);
        }
        waitFor(
            [&] {
                return std::all_of(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->replies >= 1; });
            },
            "the raw handshakes");
        f.ms = t.nsecsElapsed() / 1e6;
        f.cpu.stop();
        m_sentAt.resize(size_t(m_n));
        return f;
    }

    // One round: `tests` more requests per connection, the next sent as soon
    // as the reply is in.
    Phase loop(int tests)
    {
        Phase f;
        f.cpu.peer = m_peer;
        const int until = m_clients.front()->replies + tests;
        for (int i = 0; i < m_n; ++i) {
            RawClient* c = m_clients[size_t(i)].get();
            c->onReply = [this, i, until](RawClient& rc) {
                latencies.push_back(m_sentAt[size_t(i)].nsecsElapsed() / 1e6);
                if (rc.replies < until) {
                    m_sentAt[size_t(i)].start();
                    rc.send(m_sz.testOut, m_sz.testBack);
                }
            };
        }
        f.cpu.start();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < m_n; ++i) {
            m_sentAt[size_t(i)].start();
            m_clients[size_t(i)]->send(m_sz.testOut, m_sz.testBack);
        }
        waitFor(
            [&] {
                return std::all_of(m_clients.begin(), m_clients.end(),
                                   [&](const auto& c) { return c->replies >= until; });
            },
            "the raw closed loop");
        f.ms = t.nsecsElapsed() / 1e6;
        f.cpu.stop();
        return f;
    }

    // The connections closed, so that the other side's round runs with no
    // socket of this one in the process.
    void close()
    {
        for (auto& c : m_clients)
            c->socket.abort();
        m_clients.clear();
        zoltest::settle(300);  // the closed connections gone on both ends
    }

    std::vector<double> latencies;

private:
    quint16 m_port;
    qint64 m_peer;
    int m_n;
    Sizes m_sz;
    std::vector<std::unique_ptr<RawClient>> m_clients;
    std::vector<QElapsedTimer> m_sentAt;
};

// ---- The console's side ---------------------------------------------------------------

// What the connection classes see of the console: the window's controls, and
// the stress window, with every process time noted for the percentiles.
class BenchConsole : public connection::ConsoleLink {
public:
    explicit BenchConsole(frmMain& w) : m_w(w) {}
    void AddResultMessage(const QString& m) override { m_w.AddResultMessage(m); }
    QString ServerCommand(int i) override { return m_w.ztbServerCommand(i).Text(); }
    QString GLConnects() override { return m_w.GLConnectsItem(); }
    bool opt06UntilDone() override { return false; }
    int zcbShow06() override { return 0; }
    void AppendRawResult(const QString& r) override { m_w.rtbRawResults->AddAtBottom(QStringLiteral("\r\n") + r); }
    void InsertRawResultAtCaret(const QString& t) override { m_w.rtbRawResults->InsertAtCaret(t); }
    void SetSaveRawDataEnabled(bool) override {}
    void ConnectSucceed(long idx) override { zol::Forms::Instance<frmStress>().ConnectSucceed(idx); }
    void RequestProcessed(long idx) override
    {
        zol::Forms::Instance<frmStress>().RequestProcessed(idx);
        if (idx > 0)
            processMs.push_back(console::Stress().ProcessTime[idx]);
    }
    std::vector<double> processMs;

private:
    frmMain& m_w;
};

QJsonObject benchConfig(int gl01Port)
{
    QJsonObject config = zoltest::fixedKeySessionConfig();
    if (gl01Port > 0) {
        QJsonArray servers = config[QStringLiteral("servers")].toArray();
        for (int i = 0; i < servers.size(); ++i) {
            QJsonObject e = servers[i].toObject();
            if (e[QStringLiteral("name")].toString() == QLatin1String("GL01"))
                e[QStringLiteral("port")] = gl01Port;
            servers[i] = e;
        }
        config[QStringLiteral("servers")] = servers;
    }
    return config;
}

class ConsoleSide {
public:
    ConsoleSide(quint16 appPort, qint64 peerPid, int n) : m_port(appPort), m_peer(peerPid), m_n(n) {}

    // The console window up and its own GL01 connection made by "Connect",
    // which opens the extra connections in one burst; done when every extra
    // handshake has completed. Later rounds connect again after disconnect().
    Phase connect()
    {
        if (m_stress)
            return burst(zol::Forms::Instance<frmMain>());
        const QJsonObject config = benchConfig(m_port);
        const QString sid =
            config[QStringLiteral("sessions")].toArray()[0].toObject()[QStringLiteral("strSessionID")].toString();
        static std::shared_ptr<zol::hub::FakeHubLink> hub;  // the session core, held for the run
        hub = zol::hub::FakeHubLink::Install(config);
        // The test double keeps a journal of every call for the tests to read;
        // zolhub keeps one only when started with --journal.
        hub->Core().journal = nullptr;
        if (!zoltest::openSession(sid))
            die(QStringLiteral("the session was not admitted"));
        if (!zoltest::showConsole(kLimitMs))
            die(QStringLiteral("the console did not show"));
        frmMain& w = zol::Forms::Instance<frmMain>();
        auto link = std::make_unique<BenchConsole>(w);
        m_console = link.get();
        connection::consoleSeam.set(std::move(link));
        w.cbConnectTwice->setChecked(false);
        select(m_n);
        return burst(w);
    }

    Phase burst(frmMain& w)
    {
        Phase f;
        f.cpu.peer = m_peer;
        m_watch.start();
        f.cpu.start();
        w.Command1->click();  // the console's own connection, then the burst
        if (!libMain::booGL01Connected)
            die(QStringLiteral("GL01 did not connect"));
        waitFor(
            [&] {
                for (int i = 1; i <= m_n; ++i)
                    if (!libMain::gSocketGL01X[i] || !libMain::gSocketGL01X[i]->ReceivedReady())
                        return false;
                return true;
            },
            "every extra handshake");
        f.cpu.stop();
        longestConnectPassMs = std::max(longestConnectPassMs, m_watch.stop());
        double first = 1e300, last = 0, lastStart = 0;
        for (int i = 1; i <= m_n; ++i) {
            CSocketGL01* c = libMain::gSocketGL01X[i].get();
            first = std::min(first, c->ConnectTimeStart());
            lastStart = std::max(lastStart, c->ConnectTimeStart());
            last = std::max(last, c->ConnectTimeStart() + c->ConnectTimeEnd());
        }
        f.ms = last - first;
        burstMs = std::max(burstMs, lastStart - first);
        if (qEnvironmentVariableIsSet("ZOL_STRESS_TIMELINE"))
            for (int i = 1; i <= m_n; i += std::max(1, m_n / 10)) {
                CSocketGL01* c = libMain::gSocketGL01X[i].get();
                std::printf("  #%d start %.0f ready %.0f connected %.0f\n", i, c->ConnectTimeStart() - first,
                            c->ConnectTimeStart() + c->ConnectTimeResponded() - first,
                            c->ConnectTimeStart() + c->ConnectTimeEnd() - first);
            }
        m_stress = zol::Forms::IfLoaded<frmStress>();
        if (!m_stress || !m_stress->Visible())
            die(QStringLiteral("the stress window is not shown"));
        return f;
    }

    // One round, as a user runs it: "How Many Tests", "Send Test(s)", and the
    // pump started as the next tick would start it; done when every row's
    // "Processed" has grown by `tests`.
    Phase loop(int tests)
    {
        auto& s = console::Stress();
        m_done += tests;
        m_stress->ztbCycles->SetText(QString::number(tests));
        m_stress->cmdSend->click();
        Phase f;
        f.cpu.peer = m_peer;
        m_watch.start();
        f.cpu.start();
        QElapsedTimer t;
        t.start();
        m_stress->Timer1_Timer();
        waitFor(
            [&] {
                for (int i = 1; i <= m_n; ++i)
                    if (s.lngRequestsProcessed[i] < m_done)
                        return false;
                return true;
            },
            "every test reply");
        f.ms = t.nsecsElapsed() / 1e6;
        f.cpu.stop();
        longestLoopPassMs = std::max(longestLoopPassMs, m_watch.stop());
        return f;
    }

    // Another count in "Additional GL Connects" for the next connect.
    void select(int n)
    {
        frmMain& w = zol::Forms::Instance<frmMain>();
        const int item = w.cmdGLConnects->findText(QString::number(n));
        if (item < 0)
            die(QStringLiteral("\"Additional GL Connects\" offers no %1").arg(n));
        w.cmdGLConnects->setCurrentIndex(item);
        m_n = n;
    }

    // "Disconnect from Server", as a user would: the extra connections go
    // too, so that the other side's round runs with no socket of this one.
    void close()
    {
        zol::Forms::Instance<frmMain>().Command1->click();
        if (libMain::booGL01Connected)
            die(QStringLiteral("GL01 did not disconnect"));
        zoltest::settle(300);  // the closed connections gone on both ends
    }

    const std::vector<double>& processMs() const { return m_console->processMs; }
    double burstMs = 0;  // from the first connection's start to the last one's
    qint64 longestConnectPassMs = 0, longestLoopPassMs = 0;

private:
    quint16 m_port;
    qint64 m_peer;
    int m_n;
    int m_done = 0;
    BenchConsole* m_console = nullptr;
    frmStress* m_stress = nullptr;
    LoopWatch m_watch;
};

bool writeSection(const QString& path, const QString& heading, const QString& section)
{
    return zolbench::WriteSection(path, heading, section);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--echo-server") == 0) {
        zolbench::UseServerDispatcher();
        QCoreApplication app(argc, argv);
        return zolbench::RunEchoServer();
    }
    zolbench::EndOnUncaughtError("zolstressbench");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long files = zol::RaiseOpenFileLimit();
    QTemporaryDir root;
    if (!root.isValid())
        die(QStringLiteral("no temporary folder"));
    // A home of its own: the console's settings and logs go there.
    for (const char* d : {"home", "appdata", "runtime"})
        QDir().mkpath(root.filePath(QString::fromLatin1(d)));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("APPDATA", root.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home/.local/share")).toLocal8Bit());

    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption conns(QStringList{"connections"}, "extra GL01 connections (an entry of the list)", "N", "990");
    const QCommandLineOption testsOpt(QStringList{"tests"}, "\"How Many Tests\"", "N", "10");
    const QCommandLineOption out(QStringList{"out"}, "write the figures into this Markdown file", "FILE");
    // For profiling one side: the other is not run, and nothing is written.
    const QCommandLineOption only(QStringList{"only"}, "run one side only (console or raw)", "SIDE");
    const QCommandLineOption roundsOpt(QStringList{"rounds"}, "closed-loop rounds per side (the median counts)", "N",
                                       "3");
    // A check that the benchmark runs, as the tests make: a few seconds,
    // no verdict in the exit status, as a loaded machine moves every figure.
    const QCommandLineOption quick(QStringList{"quick"},
                                   "a check of a few seconds: 5 connections, 2 tests, 1 round unless given; judges "
                                   "nothing and writes no figures unless --out is given");
    p.addOptions({conns, testsOpt, out, only, roundsOpt, quick});
    p.process(app);
    const bool isQuick = p.isSet(quick);
    const auto count = [&](const QCommandLineOption& o, int quickValue) {
        return isQuick && !p.isSet(o) ? quickValue : p.value(o).toInt();
    };
    const int n = count(conns, 5);
    const int tests = count(testsOpt, 2);
    const int rounds = count(roundsOpt, 1);
    if (n < 1 || n > 990 || tests < 1 || rounds < 1 || rounds > 20)
        die(QStringLiteral("bad --connections, --tests or --rounds"));

    // Nothing may block the run: dialogs answer themselves and an error
    // dialog would be counted.
    auto dialogs = std::make_unique<zol::ScriptedDialogs>();
    zol::ScriptedDialogs* shownDialogs = dialogs.get();
    zol::dialogsSeam.set(std::move(dialogs));
    // The console ends the program at once on a handshake that never
    // completes: say why before the end.
    zol::endProgramSeam.set([shownDialogs](int code) {
        QString last;
        if (!shownDialogs->shown.isEmpty())
            last = shownDialogs->shown.last().prompt;
        die(QStringLiteral("the console ended the program (%1): %2").arg(code).arg(last));
    });
    auto& reports = modZiveVizu::scriptErrorReports();
    modZiveVizu::scriptErrorDialog();
    libMain::InstallLinks();

    const QString self = QCoreApplication::applicationFilePath();
    const QString config = root.filePath(QStringLiteral("appserver.json"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(benchConfig(0)).toJson()) < 0)
            die(QStringLiteral("cannot write %1").arg(config));
    }
    zolbench::Peer appserver, echo;
    QString why;
    // ZOL_STRESS_LOG names a file for the stand-in's log; by default it
    // writes none, as its log is not what is measured.
    const QString log = qEnvironmentVariable("ZOL_STRESS_LOG");
    if (!appserver.start(QStringLiteral(ZOL_BINARY_DIR "/tools/zolappserver/zolappserver"),
                         QStringList{"--config", config, "--module", "GL01", "--port", "0", "--hub-state",
                                     root.filePath(QStringLiteral("no-state.json"))} +
                             (log.isEmpty() ? QStringList{"--no-log"} : QStringList{"--log", log}),
                         "LISTENING GL01", kPeerLimitMs, why) ||
        !echo.start(self, {"--echo-server"}, "LISTENING ECHO", kPeerLimitMs, why))
        die(why);

    const Sizes sz = pathSizes();
    const QString side = p.value(only);
    if (!side.isEmpty() && side != QLatin1String("console") && side != QLatin1String("raw"))
        die(QStringLiteral("--only takes console or raw"));
    const bool withRaw = side != QLatin1String("console");
    const bool withConsole = side != QLatin1String("raw");
    auto show = [](const char* what, const Phase& f) {
        std::printf("%s %.1f ms (CPU %.0f / server %.0f)\n", what, f.ms, f.cpu.selfMs, f.cpu.peerMs);
        std::fflush(stdout);
    };

    const QString loadBefore = zolbench::LoadAverage();
    RawSide raw(echo.port(), echo.processId(), n, sz);
    ConsoleSide con(appserver.port(), appserver.processId(), n);
    std::vector<Phase> rawConnects, conConnects, rawRounds, conRounds;
    // A round of one side: connect, the closed loop, and its connections
    // closed again.
    auto round = [&](auto& side, const char* name, std::vector<Phase>& connects, std::vector<Phase>& loops) {
        connects.push_back(side.connect());
        show(qPrintable(QStringLiteral("%1 connect").arg(QLatin1String(name))), connects.back());
        loops.push_back(side.loop(tests));
        show(qPrintable(QStringLiteral("%1 loop").arg(QLatin1String(name))), loops.back());
        side.close();
    };
    for (int r = 0; r < rounds; ++r) {
        if (withRaw)
            round(raw, "raw", rawConnects, rawRounds);
        if (withConsole)
            round(con, "console", conConnects, conRounds);
    }
    if (withConsole)
        std::printf("  (longest burst %.0f ms, longest pass %lld / %lld ms)\n", con.burstMs,
                    qint64(con.longestConnectPassMs), qint64(con.longestLoopPassMs));
    if (!side.isEmpty())
        finish(0);
    if (!reports.shown.isEmpty())
        die(QStringLiteral("the console trapped %1 error(s), first: %2").arg(reports.shown.size())
                .arg(reports.shown.first().Description));

    const Phase rawConnect = medianRound(rawConnects);
    const Phase conConnect = medianRound(conConnects);
    const Phase rawLoop = medianRound(rawRounds);
    const Phase conLoop = medianRound(conRounds);
    const double requests = double(n) * tests;
    const double conRps = requests / (conLoop.ms / 1000.0);
    const double rawRps = requests / (rawLoop.ms / 1000.0);
    const double connectRatio = conConnect.ms / rawConnect.ms;
    const double rpsRatio = conRps / rawRps;
    const bool connectOk = connectRatio <= 2.0;
    const double conP50 = percentile(con.processMs(), 0.50), conP99 = percentile(con.processMs(), 0.99);
    const double rawP50 = percentile(raw.latencies, 0.50), rawP99 = percentile(raw.latencies, 0.99);

    // The pacing a user sees with one connection: a pass that finds the
    // connection still waiting for its reply ends the run until the next
    // tick of the window's one-second timer. It waits for those ticks, so a
    // quick run leaves it out.
    constexpr int kPacedTests = 5;
    const qint64 passConnect = con.longestConnectPassMs, passLoop = con.longestLoopPassMs;
    Phase paced;
    if (!isQuick) {
        con.select(1);
        con.connect();
        paced = con.loop(kPacedTests);
        show("console, 1 connection, loop", paced);
        con.close();
    }

    QString md;
    md += QStringLiteral("\nWritten by `bench/run-stress` (the program `bench/stress.cpp`); run it again to refresh these figures.\n\n");
    md += QStringLiteral("## What is measured\n\n");
    md += QStringLiteral(
              "- **console**: the console window offscreen connects to GL01 on `zolappserver` (its log off) with "
              "\"Additional GL Connects\" at %1; `ConnectToGL01X` opens the %1 extra connections in one burst. "
              "Connect time: from the first connection's start to the last connected reply, as the stress window's "
              "\"Cnct Start\" and \"Cnct Time\" record them. Then \"How Many Tests\" %2 and \"Send Test(s)\", and the "
              "stress window's pump (started as a timer tick starts it) sends the 7822-character test command "
              "(Encrypt \"X\": sealed and tagged), one outstanding per connection; a round's time ends when every "
              "row's \"Processed\" has grown by %2. The pump lets events run once per pass and passes again only "
              "after a pass that sent; a pass that finds every connection busy ends the run until the next tick of "
              "the window's one-second timer, so its pace follows the timer and not the server alone. Process times "
              "are the \"Process Time\" of every reply. The session server is the session core in the same "
              "process, so no session call crosses a process.\n")
              .arg(n)
              .arg(tests);
    md += QStringLiteral(
        "- **raw**: %1 plain `QTcpSocket` connections to an echo process, each a connect and one exchange of "
        "the handshake's sizes (%2 bytes out, %3 back); then the same closed loop: %4 requests per connection "
        "of %5 bytes out and %6 back, the next sent as soon as the reply is in.\n")
              .arg(n).arg(sz.handshakeOut).arg(sz.handshakeBack).arg(tests).arg(sz.testOut).arg(sz.testBack);
    md += QStringLiteral(
              "- Rounds: %1 rounds of each side, taking turns (raw, console, raw, ...); a round connects, runs the "
              "closed loop and closes its connections again (the console with \"Disconnect from Server\"), so that "
              "neither side's sockets are open during the other's round. For each side and phase the round with the "
              "median time counts, so that a slow stretch of a shared machine falls on both. Latency percentiles "
              "cover every round.\n")
              .arg(rounds);
    md += QStringLiteral(
              "- Longest event-loop pass: the longest gap between the ticks of a 1 ms timer while the console "
              "worked; the connect includes the burst, which by design lets no events run between the %1 opens.\n")
              .arg(n);
    md += QStringLiteral(
        "- CPU ms: the processor time (user and system) the client process and its server process used in "
        "each phase. A side whose CPU time is close to the phase's wall time sets the pace. Both servers "
        "run Qt's plain Unix event dispatcher.\n");
    md += QStringLiteral(
        "- Reading the figures: each test request is sealed and tagged (HMAC-SHA256 over about 8 KB) by the "
        "console and checked by the single-threaded stand-in, where the raw side only copies bytes; the "
        "console also handles every reply as the connection classes do (trace, status counters, four grid "
        "cells per request). The connect time includes creating each connection object and its result "
        "lines, the session reads of the validation record and of the keys and sentinels (14 calls to the "
        "session core per connection), and the validation the stand-in checks. Figures vary by some tens of "
        "per cent from run to run on a shared machine, the raw connect time most.\n\n");
    md += QStringLiteral("## Figures\n\n");
    md += QStringLiteral(
        "| Path | Connections | Connect ms | Connect CPU ms (client / server) | Requests | Loop ms | "
        "Loop CPU ms (client / server) | Requests/s | p50 ms | p99 ms | Longest pass ms (connect / loop) |\n");
    md += QStringLiteral("|---|---:|---:|---|---:|---:|---|---:|---:|---:|---|\n");
    const auto row = [&](const char* path, const Phase& connect, const Phase& loop, double rps, double p50,
                         double p99, const QString& passes) {
        return QStringLiteral("| %1 | %2 | %3 | %4 / %5 | %6 | %7 | %8 / %9 | %10 | %11 | %12 | %13 |\n")
            .arg(QLatin1String(path))
            .arg(n)
            .arg(connect.ms, 0, 'f', 1)
            .arg(connect.cpu.selfMs, 0, 'f', 0)
            .arg(connect.cpu.peerMs, 0, 'f', 0)
            .arg(qint64(requests))
            .arg(loop.ms, 0, 'f', 1)
            .arg(loop.cpu.selfMs, 0, 'f', 0)
            .arg(loop.cpu.peerMs, 0, 'f', 0)
            .arg(rps, 0, 'f', 0)
            .arg(p50, 0, 'f', 2)
            .arg(p99, 0, 'f', 2)
            .arg(passes);
    };
    md += row("console", conConnect, conLoop, conRps, conP50, conP99,
              QStringLiteral("%1 / %2").arg(passConnect).arg(passLoop));
    md += row("raw", rawConnect, rawLoop, rawRps, rawP50, rawP99, QString());
    md += QStringLiteral("\n## Paced by the timer\n\n");
    if (isQuick)
        md += QStringLiteral("- not measured by a --quick run\n");
    else
        md += QStringLiteral(
                  "- 1 extra connection, \"How Many Tests\" %1: the %1 requests and their replies took %2 ms (%3 "
                  "requests/s), from the tick that started the first pass to the last reply.\n")
                  .arg(kPacedTests)
                  .arg(paced.ms, 0, 'f', 0)
                  .arg(kPacedTests / (paced.ms / 1000.0), 0, 'f', 2);
    md += QStringLiteral("\n## Ratios\n\n");
    md += QStringLiteral("- connect: console %1 × the raw time (target at most 2): %2\n")
              .arg(connectRatio, 0, 'f', 2).arg(connectOk ? "met" : "NOT met");
    md += QStringLiteral(
              "- closed-loop throughput: console %1 × the raw rate. No target: the pump's pace is set by its "
              "passes and its one-second timer, as the stress test's users compare it, not by the server.\n")
              .arg(rpsRatio, 0, 'f', 2);
    md += QStringLiteral("\n## Machine\n\n");
    md += QStringLiteral("- %1 logical CPUs, %2\n").arg(QThread::idealThreadCount()).arg(QSysInfo::prettyProductName());
    md += QStringLiteral("- Qt %1, open-file limit after raising: %2\n").arg(QString::fromLatin1(qVersion())).arg(files);
    md += QStringLiteral("- load average (1, 5, 15 minutes) before the run %1, after it %2; the machine is shared\n")
              .arg(loadBefore, zolbench::LoadAverage());
    md += QStringLiteral("- run %1%2\n")
              .arg(QDateTime::currentDateTime().toString(Qt::ISODate), isQuick ? QStringLiteral(" (--quick)") : QString());

    std::printf("%s", qPrintable(md));
    if (p.isSet(out) && !writeSection(p.value(out), QStringLiteral("# Performance of the stress test"), md))
        die(QStringLiteral("cannot write %1").arg(p.value(out)));

    // Released before the application object goes.
    libMain::gSocketGL01X.Erase();
    libMain::gSocketGL01.reset();
    libMain::gMF.reset();
    libMain::gSessionClient.reset();
    finish(connectOk || isQuick ? 0 : 3);
}
