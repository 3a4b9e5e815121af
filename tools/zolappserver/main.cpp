// zolappserver: the application-server stand-in. See docs/zolappserver.md.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "AppServer.h"
#include "runtime/FileRead.h"
#include "runtime/ResourceLimits.h"

namespace {

// A signal only writes a byte; the stop itself runs in the event loop.
int g_signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only writes the signal number as one byte to the pipe; the
// write's result is discarded.
void onSignal(int sig)
{
    const char b = char(sig);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

// Returns false only when the pipe cannot be made. The notifier is owned by server and reads each
// byte in the event loop, where stop() and exit run as ordinary code.
bool stopOnSignals(zas::AppServer& server)
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &server);
    QObject::connect(notifier, &QSocketNotifier::activated, &server, [&server] {
        char sig = 0;
        // One byte per activation; the signal number becomes the stop reason, e.g. signal 15 for
        // SIGTERM.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &sig, 1);
        server.stop(QStringLiteral("signal ") + QString::number(int(sig)));
        // Ends app.exec() in main with status 0 once stop() has run.
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls the signal interrupts are resumed instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) stops it as an operator's stop does.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

// Seconds with a fraction, above 0; -1 when the text is not one.
int milliseconds(const QString& text)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    // Converts to whole milliseconds and accepts at most one day; a fraction of a millisecond is
    // raised to 1. 0.0004 gives 1, 1.5 gives 1500, and 0 or 90000 give -1.
    return ok && s > 0 && s <= 86400 ? qMax(1, int(s * 1000)) : -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    // A user's or a service manager's limit on file size is a full disk for
    // the log: reported once, and serving goes on.
    zol::IgnoreFileSizeSignal();
    zol::RaiseOpenFileLimit();
    // Qt's own Unix event dispatcher: the glib one scans every socket
    // notifier when one is switched off (around each write) and wakes itself
    // through a file on every event; with a thousand links that costs more
    // than the requests.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zolappserver"));
    // stderr may be a pipe nobody reads: a refusal is tried within a time
    // limit as `errors` goes, and the program ends either way.
    zol::StderrLines errors(QStringLiteral("zolappserver"));
    // Reports the text on stderr and returns the exit code, for use as return fail(...).
    const auto fail = [&errors](const QString& text, int code) {
        errors.Say(text);
        return code;
    };

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Application-server stand-in on loopback."));
    p.addHelpOption();
    const QCommandLineOption config({QStringLiteral("c"), QStringLiteral("config")},
                                    QStringLiteral("The configuration file shared with zolhub."), QStringLiteral("file"));
    const QCommandLineOption state(QStringLiteral("hub-state"),
                                   QStringLiteral("zolhub's state file (keys and sentinels it generated)."),
                                   QStringLiteral("file"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("The JSON script of answers."),
                                    QStringLiteral("file"));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("Serve only this module (repeatable); default: every server."),
                                    QStringLiteral("name"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Listen on this port for every module (0: any free port)."),
                                  QStringLiteral("n"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Log file; \"-\" for stderr (default)."),
                                 QStringLiteral("file"), QStringLiteral("-"));
    const QCommandLineOption logLimit(
        QStringLiteral("log-limit"),
        QStringLiteral("Log size in bytes at which it rolls over to FILE.1 (default 64 MiB; 0: never)."),
        QStringLiteral("bytes"), QStringLiteral("67108864"));
    const QCommandLineOption noLog(QStringLiteral("no-log"), QStringLiteral("Write no log."));
    const QCommandLineOption version(QStringLiteral("server-version"),
                                     QStringLiteral("Version digits of the ready reply (default 0201)."),
                                     QStringLiteral("digits"), QStringLiteral("0201"));
    const QCommandLineOption maxFrame(QStringLiteral("max-frame"),
                                      QStringLiteral("Largest frame body in bytes (default 64 MiB)."),
                                      QStringLiteral("bytes"));
    const QCommandLineOption handshake(QStringLiteral("handshake-timeout"),
                                       QStringLiteral("Seconds a client has to validate (default 60)."),
                                       QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                  QStringLiteral("Seconds a link may stay silent both ways (default 900)."),
                                  QStringLiteral("s"), QStringLiteral("900"));
    const QCommandLineOption frameTime(QStringLiteral("frame-timeout"),
                                       QStringLiteral("Seconds a frame may stay unfinished (default 60)."),
                                       QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption writeTime(QStringLiteral("write-timeout"),
                                       QStringLiteral("Seconds a client may leave its replies untaken (default 60)."),
                                       QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption maxOutput(QStringLiteral("max-output"),
                                       QStringLiteral("Unread reply bytes at which a link is closed (default 64 MiB)."),
                                       QStringLiteral("bytes"));
    const QCommandLineOption maxPending(QStringLiteral("max-pending"),
                                        QStringLiteral("Bytes all unfinished frames together may hold (default 256 MiB)."),
                                        QStringLiteral("bytes"));
    const QCommandLineOption maxUnsent(QStringLiteral("max-unsent"),
                                       QStringLiteral("Bytes all unsent replies together may hold (default 64 MiB)."),
                                       QStringLiteral("bytes"));
    const QCommandLineOption printScript(QStringLiteral("print-default-script"),
                                         QStringLiteral("Print the built-in script and exit."));
    p.addOptions({config, state, script, module, port, log, logLimit, noLog, version, maxFrame, handshake, idle,
                  frameTime, writeTime, maxOutput, maxPending, maxUnsent, printScript});
    // process() handles --help and unknown options itself and ends the program.
    p.process(app);

    // Checked before --config, so the built-in script prints without a configuration.
    if (p.isSet(printScript)) {
        std::fputs(zas::Script::DefaultJson(), stdout);
        std::fputs("\n", stdout);
        return 0;
    }
    // Exit code 2 marks a bad command line, configuration, script, log or signal setup; 3 marks a
    // port that cannot be listened on.
    if (!p.isSet(config))
        return fail(QStringLiteral("--config FILE is required"), 2);

    QString error;
    zas::StandInConfig cfg = zas::StandInConfig::Load(p.value(config), error);
    if (!error.isEmpty())
        return fail(error, 2);

    // The demo script answers unless --script names a file, which then replaces it wholly.
    zas::Script answers = zas::Script::Default();
    if (p.isSet(script)) {
        const QString path = p.value(script);
        QByteArray json;
        if (const QString why = zol::ReadWholeFile(path, zas::kMaxScriptBytes, json); !why.isEmpty())
            return fail(QStringLiteral("cannot read the script %1: %2").arg(path, why), 2);
        answers = zas::Script::Parse(json, error);
        if (!error.isEmpty())
            return fail(QStringLiteral("script %1: %2").arg(path, error), 2);
    }

    zas::Options opts;
    opts.version = p.value(version);
    if (zol::wire::FirstNonLatin1(opts.version) >= 0)
        return fail(QStringLiteral("--server-version must be Latin-1 text"), 2);
    opts.statePath = p.isSet(state) ? p.value(state) : zas::DefaultStatePath();
    bool ok = true;
    if (p.isSet(maxFrame)) {
        opts.maxFrameBytes = p.value(maxFrame).toLongLong(&ok);
        // The upper bound is the largest unsigned 32-bit value. Without --max-frame, opts keeps
        // its own default.
        if (!ok || opts.maxFrameBytes < 64 || opts.maxFrameBytes > 0xFFFFFFFFLL)
            return fail(QStringLiteral("--max-frame must be a number of bytes from 64 to 4294967295"), 2);
    }
    // Each timeout always has a value, its default text included, so all four pass through
    // milliseconds(): the default 60 becomes 60000.
    for (auto [option, target] : {std::pair{&handshake, &opts.handshakeTimeoutMs}, std::pair{&idle, &opts.idleTimeoutMs},
                                  std::pair{&frameTime, &opts.frameTimeoutMs},
                                  std::pair{&writeTime, &opts.writeTimeoutMs}}) {
        *target = milliseconds(p.value(*option));
        if (*target < 0)
            return fail(QStringLiteral("--%1 must be a number of seconds above 0").arg(option->names().first()), 2);
    }
    for (auto [option, target] :
         {std::pair{&maxOutput, &opts.outputCloseBytes}, std::pair{&maxPending, &opts.pendingBytes},
          std::pair{&maxUnsent, &opts.unsentBytes}}) {
        if (!p.isSet(*option))
            continue;
        *target = p.value(*option).toLongLong(&ok);
        // Each of these limits must be at least twice opts.outputPauseBytes. An unset option keeps
        // opts' default.
        if (!ok || *target < 2 * opts.outputPauseBytes)
            return fail(QStringLiteral("--%1 must be a number of bytes of at least %2")
                            .arg(option->names().first())
                            .arg(2 * opts.outputPauseBytes),
                        2);
    }
    int portOverride = -1;
    if (p.isSet(port)) {
        // 0 asks for any free port for every served module.
        portOverride = p.value(port).toInt(&ok);
        if (!ok || portOverride < 0 || portOverride > 65535)
            return fail(QStringLiteral("--port must be a port number (0 to 65535)"), 2);
    }

    const qint64 logBytes = p.value(logLimit).toLongLong(&ok);
    // 0 turns rolling off; otherwise at least 4096 bytes are needed. The default 67108864 is 64
    // MiB.
    if (!ok || logBytes < 0 || (logBytes > 0 && logBytes < 4096))
        return fail(QStringLiteral("--log-limit must be 0 or a number of bytes of at least 4096"), 2);
    // --no-log passes an empty path, which switches the log off. Only a file that cannot be opened
    // makes ok() false.
    zas::Log logger(errors, p.isSet(noLog) ? QString() : p.value(log), logBytes);
    if (!logger.ok())
        return fail(QStringLiteral("cannot open the log %1: %2").arg(p.value(log), logger.error()), 2);

    const QStringList only = p.values(module);
    for (const QString& m : only) {
        // Names are compared exactly here, as they are when choosing what to serve below.
        if (std::none_of(cfg.servers.begin(), cfg.servers.end(), [&](const auto& s) { return s.name == m; }))
            return fail(QStringLiteral("the configuration has no server %1").arg(m), 2);
    }

    const auto served = std::count_if(cfg.servers.begin(), cfg.servers.end(),
                                      [&](const auto& s) { return only.isEmpty() || only.contains(s.name); });
    // A fixed port above 0 can be bound once only, while port 0 may be given to several modules,
    // each getting its own free port.
    if (portOverride > 0 && served > 1)
        return fail(QStringLiteral("--port %1 can serve one module only; name it with --module").arg(portOverride), 2);

    zas::AppServer server(cfg, answers, opts, logger);
    if (!stopOnSignals(server))
        return fail(QStringLiteral("cannot set up the signal handling"), 2);
    for (const zas::ServerEntry& e : cfg.servers) {
        if (!only.isEmpty() && !only.contains(e.name))
            continue;
        // Returns the port actually bound, the chosen free one when 0 was asked, or -1 with error
        // set.
        const int bound = server.listen(e, portOverride >= 0 ? portOverride : e.port, error);
        if (bound < 0)
            return fail(error, 3);
        // One LISTENING line per module on stdout, flushed at once, so a process reading it sees
        // each port as it is bound.
        std::printf("LISTENING %s %d\n", qPrintable(e.name), bound);
        std::fflush(stdout);
    }
    // Whoever waits for the ports learns here that there are no more to come.
    std::puts("READY");
    std::fflush(stdout);
    return app.exec();
}
