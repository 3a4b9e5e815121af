// zolhub: the session server and launcher stand-in.
//
//   zolhub serve  --config FILE [--socket PATH] [--journal FILE] [--max-unread BYTES]
//   zolhub launch --config FILE [--session ID] [--program PATH] [--socket PATH]
//                 [--journal FILE] [--max-unread BYTES] [--] [program arguments]
//   zolhub send [--instance N] [--wait-ms MS] CMD [REASON]
//   zolhub send [--instance N] [--wait-ms MS] --no-cmd [REASON]
//   zolhub set [--instance N] NAME VALUE
//   zolhub master-files [--instance N] [--wait-ms MS]
//
// Exit codes: 0 done, 1 no program was reached, 2 a usage or configuration
// error or a command the running zolhub refused, 3 no zolhub to talk to (or
// the program could not be started).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

#include "HubServer.h"
#include "Stderr.h"
#include "runtime/AppError.h"
#include "runtime/QuickExit.h"
#include "hub/HubConfig.h"
#include "hub/HubCore.h"
#include "protocol/HubLink.h"
#include "protocol/HubPaths.h"
#include "runtime/ResourceLimits.h"
#include "runtime/ZOLCollection.h"

using namespace zol::hub;

namespace {

enum Exit { Done = 0, NobodyReached = 1, UsageError = 2, NoHub = 3 };

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(int code, const QString& text)
{
    Say(text);
    return code;
}

const QCommandLineOption kSocket(QStringLiteral("socket"), QStringLiteral("The local socket (default: $ZOLHUB_SOCKET, "
                                                                          "$XDG_RUNTIME_DIR/zolhub/hub.sock or "
                                                                          "/tmp/zolhub-<uid>/hub.sock)."),
                                 QStringLiteral("PATH"));
const QCommandLineOption kConfig(QStringLiteral("config"), QStringLiteral("The configuration file (JSON)."),
                                 QStringLiteral("FILE"));
const QCommandLineOption kJournal(QStringLiteral("journal"),
                                  QStringLiteral("Append every call, secrets masked, to FILE."), QStringLiteral("FILE"));
const QCommandLineOption kSession(QStringLiteral("session"),
                                  QStringLiteral("The session identifier to start the program with "
                                                 "(default: the first session's)."),
                                  QStringLiteral("ID"));
const QCommandLineOption kProgram(QStringLiteral("program"), QStringLiteral("The program to start."),
                                  QStringLiteral("PATH"));
const QCommandLineOption kInstance(QStringLiteral("instance"),
                                   QStringLiteral("Only the session with this lngHUBInstanceID (default: all)."),
                                   QStringLiteral("N"));
const QCommandLineOption kWait(QStringLiteral("wait-ms"),
                               QStringLiteral("Wait up to MS milliseconds for a program to be admitted."),
                               QStringLiteral("MS"));
const QCommandLineOption kMaxUnread(QStringLiteral("max-unread"),
                                    QStringLiteral("Bytes all links together may leave unread before the link that "
                                                   "leaves the most is closed (default 256 MiB)."),
                                    QStringLiteral("BYTES"));
const QCommandLineOption kNoCmd(QStringLiteral("no-cmd"), QStringLiteral("Send a set without \"CMD\"."));

QString socketPath(const QCommandLineParser& p)
{
    const QString s = p.isSet(kSocket) ? p.value(kSocket) : DefaultSocketPath();
    return QFileInfo(s).absoluteFilePath();
}

// ---- Ending on a signal ------------------------------------------------------

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

// Calls onStop in the event loop for every SIGTERM, SIGINT and SIGHUP, for
// as long as the notifier returned lives.
std::unique_ptr<QSocketNotifier> onStopSignals(std::function<void()> onStop)
{
    if (::pipe(g_signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, qApp, [onStop = std::move(onStop)] {
        char buf[64];
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], buf, sizeof buf);
        onStop();
    });
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, onSignal);
    return notifier;
}

// Ctrl+C in the terminal, or the terminal closing, reaches the launched
// program as well as zolhub; the program then closes down and saves its
// settings through zolhub, which keeps serving for that long. A program that
// has not ended by then was not stopped with us and is left running.
constexpr int kProgramCloseDownMs = 3000;

// ---- serve and launch --------------------------------------------------------

QString defaultProgram()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QStringLiteral("ZOLServerTest"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    // The build tree: <build>/tools/zolhub/zolhub and <build>/src/ZOLServerTest.
    return QDir::cleanPath(here.filePath(QStringLiteral("../../src/ZOLServerTest")));
}

int serve(const QCommandLineParser& p, bool launch)
{
    if (!p.isSet(kConfig))
        return fail(UsageError, QStringLiteral("--config FILE is required"));
    const QString configPath = p.value(kConfig);
    std::unique_ptr<HubCore> core;
    try {
        HubConfig config = HubConfig::Load(configPath);
        for (const QString& w : config.warnings)
            fail(0, w);
        core = std::make_unique<HubCore>(std::move(config), configPath);
    } catch (const ConfigError& e) {
        return fail(UsageError, e.text());
    }

    qint64 maxUnread = HubServer::kUnreadBytes;
    if (p.isSet(kMaxUnread)) {
        // Room for a link's replies while it is held back, twice over.
        constexpr qint64 least = 2 * HubServer::kOutputPauseBytes;
        bool ok = false;
        maxUnread = p.value(kMaxUnread).toLongLong(&ok);
        if (!ok || maxUnread < least)
            return fail(UsageError, QStringLiteral("--max-unread must be a number of bytes of at least %1").arg(least));
    }

    QString sid;
    QString program;
    if (launch) {
        sid = p.isSet(kSession) ? p.value(kSession) : core->Config().sessions.first().id;
        program = p.isSet(kProgram) ? p.value(kProgram) : defaultProgram();
        if (!QFileInfo(program).isExecutable())
            return fail(UsageError, QStringLiteral("no program to start at %1 (see --program)").arg(program));
    }

    HubServer server(*core, socketPath(p));
    server.SetMaxUnread(maxUnread);
    if (p.isSet(kJournal))
        if (const QString err = server.OpenJournal(p.value(kJournal)); !err.isEmpty())
            return fail(UsageError, err);
    if (const QString err = server.Listen(); !err.isEmpty())
        return fail(UsageError, err);
    QProcess child;
    bool stopping = false;
    const auto stopSignals = onStopSignals([&] {
        if (!launch || stopping || child.state() == QProcess::NotRunning) {
            QCoreApplication::exit(0);
            return;
        }
        stopping = true;  // a second signal stops at once
        out() << "zolhub: stopping; serving the program for up to " << kProgramCloseDownMs / 1000
              << " s while it closes down" << Qt::endl;
        QTimer::singleShot(kProgramCloseDownMs, qApp, [] { QCoreApplication::exit(0); });
    });
    out() << "zolhub: listening on " << server.SocketPath() << Qt::endl;

    if (launch) {
        // As the launcher does: the session on the command line, the way
        // back to the server in the environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZOLHUB_SOCKET"), server.SocketPath());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setProgram(program);
        child.setArguments(QStringList{QStringLiteral("SID=") + sid} + p.positionalArguments());
        QObject::connect(&child, &QProcess::finished, qApp, [](int code, QProcess::ExitStatus status) {
            QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
        });
        child.start();
        if (!child.waitForStarted(10000)) {
            server.Close();
            return fail(NoHub, QStringLiteral("cannot start %1: %2").arg(program, child.errorString()));
        }
        out() << "zolhub: started " << program << " (pid " << child.processId() << ")" << Qt::endl;
    }
    const int rc = QCoreApplication::exec();
    server.Close();
    if (launch && child.state() != QProcess::NotRunning) {
        // Stopped while the program runs: the program is left to find out by
        // itself, through its alive check, as with a launcher that died.
        // (Destroying the QProcess would kill it.)
        out().flush();
        stderrLinesSeam.get()->Flush();
        zol::QuickExit(rc);
    }
    return rc;
}

// ---- Commands to a running zolhub ----------------------------------------------

int control(const QCommandLineParser& p, const QString& member, const QVariantList& rest, const QString& done)
{
    bool ok = true;
    const int instance = p.isSet(kInstance) ? p.value(kInstance).toInt(&ok) : 0;
    const int waitMs = p.isSet(kWait) ? p.value(kWait).toInt() : 0;
    if (!ok)
        return fail(UsageError, QStringLiteral("--instance takes a number"));
    try {
        const auto link = LocalHubLink::Connect(socketPath(p));
        const QDeadlineTimer deadline(waitMs);
        if (member != QLatin1String("set"))
            while (link->Call(QStringLiteral("control"), QStringLiteral("call"), QStringLiteral("admitted"), {instance})
                           .toInt() == 0
                   && !deadline.hasExpired())
                QThread::msleep(20);
        const int reached =
            link->Call(QStringLiteral("control"), QStringLiteral("call"), member, QVariantList{instance} + rest).toInt();
        out() << "zolhub: " << done.arg(reached) << Qt::endl;
        return reached > 0 ? Done : NobodyReached;
    } catch (const vb::AppError& e) {
        return fail(e.Number == vb::ErrServerUnavailable ? NoHub : UsageError, e.Description);
    }
}

int usage(const QString& error = {})
{
    QTextStream(stderr)
        << (error.isEmpty() ? QString() : QStringLiteral("zolhub: ") + error + QLatin1Char('\n'))
        << "usage:\n"
           "  zolhub serve  --config FILE [--socket PATH] [--journal FILE] [--max-unread BYTES]\n"
           "  zolhub launch --config FILE [--session ID] [--program PATH] [--socket PATH] [--journal FILE]\n"
           "                [--max-unread BYTES] [--] [program arguments]\n"
           "  zolhub send [--instance N] [--wait-ms MS] CMD [REASON]\n"
           "  zolhub send [--instance N] [--wait-ms MS] --no-cmd [REASON]\n"
           "  zolhub set [--instance N] NAME VALUE\n"
           "  zolhub master-files [--instance N] [--wait-ms MS]\n";
    return UsageError;
}

}  // namespace

int main(int argc, char** argv)
{
    zol::IgnoreFileSizeSignal();
    // Every program's link takes a descriptor.
    zol::RaiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zolhub"));
    zol::StderrLines errors(QStringLiteral("zolhub"));
    const zol::ReplacedSeam<decltype(stderrLinesSeam)> saying(stderrLinesSeam, &errors);
    const QStringList args = app.arguments();
    const QString command = args.value(1);

    QCommandLineParser p;
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    p.addOption(kSocket);
    if (command == QLatin1String("serve") || command == QLatin1String("launch"))
        p.addOptions({kConfig, kJournal, kMaxUnread});
    if (command == QLatin1String("launch"))
        p.addOptions({kSession, kProgram});
    if (command == QLatin1String("send") || command == QLatin1String("set") || command == QLatin1String("master-files"))
        p.addOptions({kInstance, kWait});
    if (command == QLatin1String("send"))
        p.addOption(kNoCmd);
    // Options come after the command; the first argument that is not an
    // option starts the positional ones (a launched program's arguments).
    if (!p.parse(QStringList{args.value(0)} + args.mid(2)))
        return usage(p.errorText());
    const QStringList pos = p.positionalArguments();
    if (const QString tooLong = CheckSocketPathLength(socketPath(p)); !tooLong.isEmpty())
        return fail(UsageError, tooLong);

    if (command == QLatin1String("serve"))
        return pos.isEmpty() ? serve(p, false) : usage();
    if (command == QLatin1String("launch"))
        return serve(p, true);
    if (command == QLatin1String("send")) {
        auto set = zol::ZOLCollection::New();
        if (p.isSet(kNoCmd)) {
            if (pos.size() > 1)
                return usage();
            if (!pos.isEmpty())
                set->Add(pos.at(0), QStringLiteral("REASON"));
        } else {
            if (pos.isEmpty() || pos.size() > 2)
                return usage();
            // The command goes as typed; a reason goes under the command's own name.
            set->Add(pos.at(0), QStringLiteral("CMD"));
            if (pos.size() == 2 && pos.at(0).compare(QLatin1String("CMD"), Qt::CaseInsensitive) != 0)
                set->Add(pos.at(1), pos.at(0));
        }
        return control(p, QStringLiteral("send"), {QVariant::fromValue(set)}, QStringLiteral("sent to %1 program(s)"));
    }
    if (command == QLatin1String("set")) {
        if (pos.size() != 2)
            return usage();
        return control(p, QStringLiteral("set"), {pos.at(0), pos.at(1)},
                       pos.at(0) + QStringLiteral(" set in %1 session(s)"));
    }
    if (command == QLatin1String("master-files")) {
        if (!pos.isEmpty())
            return usage();
        return control(p, QStringLiteral("master-files"), {}, QStringLiteral("DoneGettingMF raised for %1 program(s)"));
    }
    return usage(command.isEmpty() ? QString() : QStringLiteral("unknown command \"%1\"").arg(command));
}
