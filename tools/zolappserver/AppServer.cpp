#include "AppServer.h"

#include <QDateTime>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <utility>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "runtime/AppError.h"
#include "runtime/ResourceLimits.h"

namespace zas {

using zol::CommandHeader;
using zol::udtMessageHeader;
namespace wire = zol::wire;

namespace {
constexpr int kMaskedValidation = 100;  // the session identifier lies in these characters
// A fall in unsent replies, or a number of links closed, worth handing memory
// back to the system for.
constexpr qint64 kGiveBackBytes = 8LL << 20;
constexpr int kGiveBackLinks = 64;
// How soon a listener that could not accept tries again.
constexpr int kResumeAcceptMs = 100;

// A descriptor to give up for a moment when an open must not fail for want
// of one; -1 when none is free.
int holdSpareDescriptor()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool isSealedLetter(const QString& e)
{
    return e == QLatin1String("Y") || e == QLatin1String("X");
}

// What the console sends whenever it receives a ready reply, also on a link
// it validated long ago.
bool isValidation(const CommandHeader& h)
{
    return h.cmd == QLatin1String("01") && h.OptionIn == QLatin1String("01") && h.status == QLatin1String("00") &&
           h.Message.size() == 500;
}

}  // namespace

// ---- AppServer ---------------------------------------------------------------

AppServer::AppServer(StandInConfig config, Script script, Options options, Log& log)
    : m_config(std::move(config)), m_script(std::move(script)), m_options(std::move(options)), m_log(log)
{
    // A limit runs out at most one interval late: a quarter of the shortest
    // limit keeps that small against the limit, the bounds keep the sweep
    // cheap and short test limits prompt.
    const int shortest = std::min(
        {m_options.handshakeTimeoutMs, m_options.idleTimeoutMs, m_options.frameTimeoutMs, m_options.writeTimeoutMs});
    m_sweep.setInterval(std::clamp(shortest / 4, 10, 250));
    connect(&m_sweep, &QTimer::timeout, this, &AppServer::sweep);
    m_spare = holdSpareDescriptor();
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, &AppServer::resumeAccepting);
}

AppServer::~AppServer()
{
    // The sockets, and the links with them, are the listeners' children; they
    // must go while the list they take themselves off still exists.
    qDeleteAll(findChildren<Listener*>(Qt::FindDirectChildrenOnly));
    if (m_spare >= 0)
        ::close(m_spare);
}

void AppServer::enlist(Link* link)
{
    link->m_slot = m_links.size();
    m_links.push_back(link);
    if (!m_sweep.isActive())
        m_sweep.start();
}

void AppServer::delist(Link* link)
{
    const std::size_t slot = link->m_slot;
    if (slot >= m_links.size() || m_links[slot] != link)
        return;
    m_links[slot] = m_links.back();
    m_links[slot]->m_slot = slot;
    m_links.pop_back();
    ++m_closedSinceGiveBack;
    // Its descriptor is free again: a listener resting for want of one tries
    // at once rather than at the end of its interval.
    if (!m_short.empty())
        m_resume.start(0);
    if (m_links.empty()) {
        m_sweep.stop();
        giveBackMemory();
    }
}

// Replies taken or dropped, and links gone, leave their memory with the
// allocator, which keeps it for the process; after a large fall it is handed
// back, so that a burst of links or big replies does not leave the server at
// its high-water mark.
void AppServer::giveBackMemory()
{
    const qint64 unsent = m_budget->unsent;
    if (m_budget->unsentHigh - unsent < kGiveBackBytes && m_closedSinceGiveBack < kGiveBackLinks)
        return;
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    m_budget->unsentHigh = unsent;
    m_closedSinceGiveBack = 0;
}

void AppServer::sweep()
{
    const qint64 now = Link::clockMs();
    // From the end: a link that leaves the list meanwhile moves only links
    // already visited, so none is missed (one may be visited twice, which
    // finds nothing new).
    for (std::size_t i = m_links.size(); i-- > 0;) {
        if (i < m_links.size())
            m_links[i]->checkLimits(now);
    }
    giveBackMemory();
}

QList<SessionSecrets> AppServer::sessions()
{
    // The spare descriptor is the state file's for the read: a server whose
    // every other descriptor is taken by links still checks the session of a
    // link it has taken by its keys, instead of refusing it as if they were
    // wrong.
    if (m_spare >= 0)
        ::close(m_spare);
    QString problem;
    QList<SessionSecrets> out = m_config.resolved(m_options.statePath, &problem);
    m_spare = holdSpareDescriptor();
    if (!problem.isEmpty() && problem != m_stateProblem)
        notice(QStringLiteral("cannot use the hub state %1: %2; sessions with generated keys are refused")
                   .arg(m_options.statePath, problem));
    m_stateProblem = problem;
    return out;
}

void AppServer::notice(const QString& text)
{
    m_log.notice(text);
}

int AppServer::listen(const ServerEntry& entry, int port, QString& error)
{
    auto* listener = new Listener(this);
    if (const QString why = listener->listen(quint16(port)); !why.isEmpty()) {
        error = QStringLiteral("cannot listen for %1 on 127.0.0.1:%2: %3").arg(entry.name).arg(port).arg(why);
        delete listener;
        return -1;
    }
    listener->onLink = [this, entry](QTcpSocket* s) { new Link(*this, entry, s); };
    listener->onGone = [this, name = entry.name](const QString& from) {
        m_log.line(name + QStringLiteral(" a client") + (from.isEmpty() ? QString() : QStringLiteral(" from ") + from) +
                   QStringLiteral(" went before it could be served"));
    };
    listener->onPending = [this, listener] { acceptOn(listener); };
    m_log.line(entry.name + QStringLiteral(" listening on 127.0.0.1:") + QString::number(listener->port()));
    return listener->port();
}

// A client that cannot be taken for want of a descriptor waits in the
// kernel's backlog, not refused: the server is full, the client is not
// wrong. The listener rests and is tried again every interval. The failure
// is said once; it is over when every listener that failed has taken all its
// clients and a whole interval has passed without another, so that a server
// that runs full again and again within moments says so once.
void AppServer::acceptOn(Listener* listener)
{
    const Listener::Pass pass = listener->acceptPending();
    const auto known = std::find(m_short.begin(), m_short.end(), listener);
    if (pass == Listener::Pass::Failed) {
        if (!m_acceptFailing) {
            m_acceptFailing = true;
            const int error = listener->error();
            const long files = zol::OpenFileLimit();
            const QString limit = error == EMFILE && files >= 0 && files < LONG_MAX
                                      ? QStringLiteral(" (at most %1 files may be open)").arg(files)
                                      : QString();
            notice(QStringLiteral("cannot accept connections: %1%2; accepting again as soon as it can")
                       .arg(qt_error_string(error), limit));
        }
        if (known == m_short.end())
            m_short.push_back(listener);
        if (!m_resume.isActive())
            m_resume.start(kResumeAcceptMs);
    } else if (pass == Listener::Pass::Drained && known != m_short.end()) {
        m_short.erase(known);
        if (m_short.empty())
            m_resume.start(kResumeAcceptMs);
    }
}

void AppServer::resumeAccepting()
{
    if (m_short.empty()) {
        if (m_acceptFailing) {
            m_acceptFailing = false;
            notice(QStringLiteral("accepting connections again"));
        }
        return;
    }
    // A copy: a pass takes its listener off the list once it has caught up.
    const std::vector<Listener*> failed = m_short;
    for (Listener* l : failed)
        if (l->resting())
            acceptOn(l);
}

void AppServer::stop(const QString& why)
{
    m_log.line(QStringLiteral("stopping: ") + why);
    m_resume.stop();
    m_short.clear();
    m_acceptFailing = false;
    for (Listener* l : findChildren<Listener*>(Qt::FindDirectChildrenOnly))
        l->close();
    for (Link* link : findChildren<Link*>())
        link->abortLink(QStringLiteral("the server stops"));
    m_log.line(QStringLiteral("stopped"));
    m_log.flush();
}

// ---- Link --------------------------------------------------------------------

Link::Link(AppServer& server, const ServerEntry& entry, QTcpSocket* socket)
    : QObject(socket), m_server(server), m_entry(entry), m_socket(socket), m_reader(server.options().maxFrameBytes),
      m_budget(server.budget())
{
    const Options& o = server.options();
    m_id = server.nextConnectionId();
    server.enlist(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A fixed kernel send buffer instead of one that grows to megabytes: 500
    // links whose clients read nothing drove the machine's TCP memory into
    // pressure, which stalled every connection on it.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(o.sendBufferBytes));
    // Bytes the link has not asked for stay in the kernel, where the
    // client's own window holds it back.
    socket->setReadBufferSize(o.readChunkBytes * 2);
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &Link::flushOut);
    connect(socket, &QTcpSocket::readyRead, this, &Link::pump);
    connect(socket, &QTcpSocket::bytesWritten, this, &Link::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        endStream(false);
        endStressRun();
        say(QStringLiteral("closed after ") + QString::number(m_frames) + QStringLiteral(" frames"));
        m_state = State::Closing;
        release();
        countUnsent();
        m_socket->deleteLater();
    });
    say(QStringLiteral("accepted from ") + socket->peerAddress().toString() + QLatin1Char(':') +
        QString::number(socket->peerPort()));

    // Every module has its handshake limit: a validation on most, the first
    // command sealed with a session's sentinels on the SY01 flavour.
    arm(Idle, o.idleTimeoutMs);
    arm(Handshake, o.handshakeTimeoutMs);

    const CommandHeader none;
    reply(none, QStringLiteral("01"), QStringLiteral("00"), readyText());
    // The SY01 flavour reports the connection as made without a validation;
    // its session is found from the first sealed command.
    if (m_entry.name == QLatin1String("SY01")) {
        m_state = State::Connected;
        reply(none, QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("Connected to ") + m_entry.name);
    }
}

Link::~Link()
{
    m_server.delist(this);
    release();
    m_budget->unsent -= m_unsentCounted;
    m_unsentCounted = 0;
}

qint64 Link::clockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Link::checkLimits(qint64 now)
{
    // The earliest first, as separate timers would have run them: the first
    // one usually closes the link and the others then find nothing to do.
    for (;;) {
        int due = -1;
        for (int i = 0; i < LimitCount; ++i) {
            if (m_deadline[i] <= now && (due < 0 || m_deadline[i] < m_deadline[due]))
                due = i;
        }
        if (due < 0)
            return;
        disarm(Limit(due));
        expire(Limit(due));
    }
}

void Link::expire(Limit which)
{
    const Options& o = m_server.options();
    switch (which) {
    case Idle: abortLink(QStringLiteral("idle for ") + QString::number(o.idleTimeoutMs) + QStringLiteral(" ms")); break;
    case Write:
        if (m_socket && m_socket->bytesToWrite() > 0)
            abortLink(QStringLiteral("the client took none of its ") + QString::number(pendingOutput()) +
                      QStringLiteral(" waiting bytes for ") + QString::number(o.writeTimeoutMs) +
                      QStringLiteral(" ms"));
        break;
    case Frame: {
        if (m_state == State::Closing || !m_reader.hasPartialFrame())
            return;
        if (m_stream) {
            // The link is not read while a receive test goes out, so the
            // frame cannot come on; the write limit watches the client.
            arm(Frame, o.frameTimeoutMs);
            return;
        }
        const QString why =
            QStringLiteral("Frame not completed within ") + QString::number(o.frameTimeoutMs) + QStringLiteral(" ms");
        say(QStringLiteral("refused: ") + why + QStringLiteral("; closing"));
        reply(CommandHeader(), QString(), QStringLiteral("04"), why);
        closeAfterSending();
        break;
    }
    case Handshake:
        if (m_state == State::Closing || m_session)
            return;
        abortLink((m_state == State::AwaitValidation ? QStringLiteral("no session validation within ")
                                                     : QStringLiteral("no sealed command within ")) +
                  QString::number(o.handshakeTimeoutMs) + QStringLiteral(" ms"));
        break;
    case LimitCount: break;
    }
}

void Link::abortLink(const QString& why)
{
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    endStream(false);
    endStressRun();
    say(why + QStringLiteral("; closing"));
    m_state = State::Closing;
    m_out.clear();
    m_outBytes = 0;
    release();
    m_socket->abort();
    countUnsent();
}

void Link::say(const QString& what)
{
    if (m_server.log().on())
        m_server.log().line(m_entry.name + QStringLiteral(" #") + QString::number(m_id) + QLatin1Char(' ') + what);
}

QString Link::readyText() const
{
    // Information block: 1-8 server id, 11-17 version text, 25-29 connection
    // id, 30-47 further information.
    const QString info = QStringLiteral("ZAS%1").arg(m_entry.name).leftJustified(8, QLatin1Char(' '), true) +
                         QStringLiteral("  ") +
                         m_server.options().versionText.leftJustified(7, QLatin1Char(' '), true) +
                         QString(7, QLatin1Char(' ')) +
                         QStringLiteral("%1").arg(m_id % 100000, 5, 10, QLatin1Char('0')) +
                         QStringLiteral("LOOPBACK STAND-IN ");
    return m_server.options().version + info;
}

qint64 Link::pendingOutput() const
{
    return m_outBytes + (m_socket ? m_socket->bytesToWrite() : 0);
}

bool Link::outputFull(qint64 limit) const
{
    const qint64 waiting = pendingOutput();
    return waiting > limit || (waiting > kSmallOutputBytes && m_budget->unsent > m_server.options().unsentBytes);
}

// Keeps this link's part of the server's unsent bytes equal to what it holds.
void Link::countUnsent()
{
    const qint64 now = m_socket && m_socket->state() != QAbstractSocket::UnconnectedState ? pendingOutput() : 0;
    m_budget->unsent += now - m_unsentCounted;
    m_budget->unsentHigh = std::max(m_budget->unsentHigh, m_budget->unsent);
    m_unsentCounted = now;
}

// Once until it has run: a pass of the event loop later, after the others.
void Link::queueOnce(bool& queued, void (Link::*call)())
{
    if (queued)
        return;
    queued = true;
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
}

void Link::queuePump()
{
    queueOnce(m_pumpQueued, &Link::pump);
}

// Reads and answers a bounded share of the link's input, then lets the
// event loop serve the others; stops reading while the client leaves its
// replies unread.
void Link::pump()
{
    m_pumpQueued = false;
    if (!m_socket || m_state == State::Closing)
        return;
    const Options& o = m_server.options();
    int frames = 0;
    qint64 read = 0;
    m_paused = false;
    for (;;) {
        while (m_reader.hasFrame()) {
            // The next command is answered after the receive test's last reply.
            if (m_state == State::Closing || m_stream)
                return;
            if (outputFull(o.outputPauseBytes)) {
                m_paused = true;
                return;
            }
            if (frames >= o.framesPerPass) {
                queuePump();
                return;
            }
            ++frames;
            try {
                handle(m_reader.takeFrame());
            } catch (const vb::AppError& e) {
                say(QStringLiteral("cannot answer: ") + e.Description + QStringLiteral("; closing"));
                closeAfterSending();
            }
        }
        if (m_state == State::Closing || !m_socket || m_stream)
            return;
        if (m_reader.failed()) {
            say(QStringLiteral("malformed input: ") + m_reader.error() + QStringLiteral("; closing"));
            reply(CommandHeader(), QString(), QStringLiteral("04"), QStringLiteral("Malformed frame: ") + m_reader.error());
            closeAfterSending();
            return;
        }
        if (outputFull(o.outputPauseBytes)) {
            m_paused = true;
            return;
        }
        if (read >= o.readChunkBytes) {
            if (m_socket->bytesAvailable() > 0)
                queuePump();
            return;
        }
        const QByteArray bytes = m_socket->read(o.readChunkBytes);
        if (bytes.isEmpty())
            return;
        read += bytes.size();
        arm(Idle, o.idleTimeoutMs);
        m_reader.feed(bytes);
        if (!reserve())
            return;
        if (!m_reader.hasPartialFrame())
            disarm(Frame);
        else if (!armed(Frame))
            arm(Frame, o.frameTimeoutMs);
    }
}

// Keeps this link's part of the shared bound equal to what its unfinished
// frame will need; a big frame past the bound is refused before its body
// comes.
bool Link::reserve()
{
    const qint64 want = m_reader.failed() ? 0 : m_reader.partialFrameBytes();
    if (want == m_reserved)
        return true;
    const qint64 limit = m_server.options().pendingBytes;
    if (want > m_reserved && want > kSmallFrameBytes && m_budget->held - m_reserved + want > limit) {
        const QString why = QStringLiteral("Server busy: unfinished frames of all connections would hold more than ") +
                            QString::number(limit) + QStringLiteral(" bytes");
        say(QStringLiteral("refused a frame of ") + QString::number(want) + QStringLiteral(" bytes: ") + why +
            QStringLiteral("; closing"));
        release();
        m_reader = wire::FrameReader(0);
        reply(CommandHeader(), QString(), QStringLiteral("04"), why);
        closeAfterSending();
        return false;
    }
    m_budget->held += want - m_reserved;
    m_reserved = want;
    return true;
}

void Link::release()
{
    m_budget->held -= m_reserved;
    m_reserved = 0;
}

void Link::onBytesWritten()
{
    arm(Idle, m_server.options().idleTimeoutMs);
    if (m_socket && m_socket->bytesToWrite() > 0)
        arm(Write, m_server.options().writeTimeoutMs);
    else
        disarm(Write);
    countUnsent();
    const bool room = !outputFull(m_server.options().outputPauseBytes / 2);
    if (m_stream && room)
        queueProduce();
    if (m_paused && room) {
        m_paused = false;
        queuePump();
    }
}

void Link::handle(const wire::Frame& f)
{
    ++m_frames;
    const CommandHeader h = CommandHeader::fromFields(f.fields);
    if (f.kind != wire::Command) {
        say(QStringLiteral("a reply frame from the client; closing"));
        reply(h, QString(), QStringLiteral("04"), QStringLiteral("Malformed frame: a reply where a command belongs"));
        closeAfterSending();
        return;
    }
    // A validation on a validated link gets a validation's answer: answered
    // from the script, command 01 looks like a ready reply, which the console
    // answers with a validation again, and so on without end.
    const bool revalidation = m_state == State::Connected && m_session && isValidation(h);
    const bool validation = m_state == State::AwaitValidation || revalidation;
    if (m_server.log().on())
        logReceived(f, h, validation);

    if (m_state == State::AwaitValidation) {
        validate(h);
    } else if (sealed(f, h)) {
        if (revalidation)
            validate(h);
        else
            answer(h);
    }

    const int closeAfter = m_server.script().closeAfterFrames;
    if (closeAfter > 0 && m_frames == closeAfter && m_state != State::Closing) {
        say(QStringLiteral("closing after ") + QString::number(closeAfter) + QStringLiteral(" frames as the script says"));
        closeAfterSending();
    }
}

void Link::logReceived(const wire::Frame& f, const CommandHeader& h, bool validation)
{
    // Put together piece by piece: a "%1" in a field the client chose stays
    // text and cannot take the place of the facts after it. Each field shows
    // its start, so that the line stays short however big the frame.
    auto field = [](const char* name, const QString& value) {
        return QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + Log::quoted(value);
    };
    QString line = QStringLiteral("recv");
    line += field("cmd", h.cmd) + field("opt", h.OptionIn) + field("st", h.status) + field("enc", h.Encrypt) +
            field("app", h.Task_App) + field("mod", h.Task_Module) + field("task", h.Task_Task) +
            field("db", h.Database) + field("rec", h.RecName) + field("p61", h.Param6_1) +
            field("p62", h.Param6_2) + field("recsize", h.RecSize) + field("numrecs", h.NumRecs);
    line += QStringLiteral(" msglen=") + QString::number(h.Message.size()) + QStringLiteral(" wrapped=") +
            QLatin1String(f.wrapped ? "yes" : "no") + QStringLiteral(" tagged=") + QLatin1String(f.tagged ? "yes" : "no");
    if (validation)
        line += QStringLiteral(" msg=") + Log::quoted(h.Message, kMaskedValidation);
    say(line);
}

void Link::validate(const CommandHeader& h)
{
    QString refusal;
    QString status = QStringLiteral("02");
    int found = -1;
    const QList<SessionSecrets> sessions = m_server.sessions();
    if (h.cmd != QLatin1String("01") || h.OptionIn != QLatin1String("01") || h.status != QLatin1String("00")) {
        refusal = QStringLiteral("Session validation expected (command 01, option 01, status 00)");
    } else if (h.Encrypt != QLatin1String("N")) {
        refusal = QStringLiteral("Session validation must be sent with Encrypt N");
    } else if (h.Message.size() != 500) {
        refusal = QStringLiteral("Session validation message must be 500 characters, not %1").arg(h.Message.size());
    } else {
        for (int i = 0; i < sessions.size(); ++i) {
            const QString id = sessions[i].id.trimmed();
            if (!id.isEmpty() && h.Message.startsWith(id) &&
                (found < 0 || id.size() > sessions[found].id.trimmed().size()))
                found = i;
        }
        if (found < 0)
            refusal = QStringLiteral("Session not recognised");
        else if (!sessions[found].known) {
            refusal = QStringLiteral("The session's keys and sentinels are not available to this server");
            status = QStringLiteral("03");
        }
    }
    if (!refusal.isEmpty()) {
        say(QStringLiteral("validation refused: ") + refusal);
        reply(h, QStringLiteral("01"), status, refusal);
        closeAfterSending();
        return;
    }
    m_session = sessions[found];
    m_signer.reset();
    m_state = State::Connected;
    disarm(Handshake);
    say(QStringLiteral("validation accepted for session ") + QString::number(found + 1));
    reply(h, QStringLiteral("01"), QStringLiteral("01"),
          QStringLiteral("Connected to %1: session validated").arg(m_entry.name));
}

QString Link::sealFault(const wire::Frame& f, const CommandHeader& h, const SessionSecrets& s,
                        const wire::TagSigner* signer) const
{
    if (!f.wrapped)
        return QStringLiteral("Bad sentinels: the frame is not wrapped in the connection's sentinels");
    if (f.beginSentinel != s.beginSentinel || f.endSentinel != s.endSentinel)
        return QStringLiteral("Bad sentinels: the sentinels do not match the session's");
    if (isSealedLetter(h.Encrypt) && !f.tagged)
        return QStringLiteral("Bad tag: a frame marked Encrypt \"%1\" carries no tag").arg(h.Encrypt);
    if (f.tagged && !(signer ? wire::VerifyTag(f, *signer) : wire::VerifyTag(f, wire::TagKey(s.key1, s.key2))))
        return QStringLiteral("Bad tag: the tag does not verify");
    return {};
}

bool Link::sealed(const wire::Frame& f, const CommandHeader& h)
{
    QString fault;
    if (m_session) {
        if (!m_signer)
            m_signer = std::make_unique<wire::TagSigner>(wire::TagKey(m_session->key1, m_session->key2));
        fault = sealFault(f, h, *m_session, m_signer.get());
    } else {
        // Not validated (SY01): the first session whose sentinels and keys
        // fit the frame is this connection's from now on.
        const QList<SessionSecrets> sessions = m_server.sessions();
        for (int i = 0; i < sessions.size(); ++i) {
            if (!sessions[i].known)
                continue;
            const QString why = sealFault(f, h, sessions[i]);
            if (why.isEmpty()) {
                m_session = sessions[i];
                disarm(Handshake);
                say(QStringLiteral("bound to session ") + QString::number(i + 1) + QStringLiteral(" by its sentinels"));
                fault.clear();
                break;
            }
            if (fault.isEmpty())
                fault = why;
        }
        if (!m_session && fault.isEmpty())
            fault = QStringLiteral("Bad sentinels: no session's keys and sentinels are known");
    }
    if (!fault.isEmpty()) {
        say(QStringLiteral("refused: ") + fault);
        reply(h, h.cmd, QStringLiteral("04"), fault);
        return false;
    }
    return true;
}

void Link::answer(const CommandHeader& h)
{
    ++m_commands;
    m_bytes += h.Message.size();
    if (h.status == QLatin1String("06") && h.Message == QLatin1String("Continue")) {
        if (m_chain.isEmpty())
            reply(h, h.cmd, QStringLiteral("04"), QStringLiteral("Nothing to continue"));
        else
            run(m_chain.takeFirst(), h);
        return;
    }
    m_chain.clear();
    if (IsUtilityTask(h)) {
        const UtilityAnswer a = AnswerUtility(h, m_entry.name, m_server.loggingSettings(), m_loadTest);
        for (const UtilityReply& r : a.replies)
            reply(h, r.cmd, r.status, r.text, 0, {}, {}, r.recName, r.transCount);
        if (a.receive.messages > 0 && canSend()) {
            endStressRun();
            m_stream = Stream{h, a.receive};
            produce();
        }
        return;
    }
    const QList<Step>* steps = m_server.script().answer(h);
    if (!steps) {
        reply(h, h.cmd, QStringLiteral("04"), QStringLiteral("No scripted answer for command ") + Log::quoted(h.cmd));
        return;
    }
    for (const Step& s : *steps)
        run(s, h);
}

void Link::run(const Step& step, const CommandHeader& h)
{
    switch (step.kind) {
    case Step::Reply:
        reply(h, step.cmd.isEmpty() ? h.cmd : step.cmd, step.status, step.text, step.delayMs, step.recSize,
              step.numRecs);
        break;
    case Step::Data: {
        reply(h, h.cmd, QStringLiteral("01"), step.startText, step.delayMs);
        const int per = step.perReply > 0 ? step.perReply : int(qMax<qsizetype>(1, step.records.size()));
        for (qsizetype i = 0; i < step.records.size(); i += per) {
            const QStringList part = step.records.mid(i, per);
            reply(h, h.cmd, QStringLiteral("02"), part.join(QString()), 0, QString::number(step.dataRecSize),
                  QString::number(part.size()));
        }
        reply(h, h.cmd, QStringLiteral("03"), step.closingText);
        break;
    }
    case Step::Stress: {
        // A load-test reply: the commands and message bytes counted so far.
        // A stress run sends thousands; the log counts them in one line.
        if (!canSend())
            break;
        const QByteArray bytes =
            encodeReply(h, QStringLiteral("02"), QStringLiteral("00"), QStringLiteral("Processed"), h.RecSize,
                        h.NumRecs, QStringLiteral("%1").arg(m_bytes, 12, 10, QLatin1Char('0')));
        ++m_stressRun.replies;
        m_stressRun.bytes += bytes.size();
        queueReply(bytes, step.delayMs);
        break;
    }
    case Step::Chain: {
        m_chain = step.chain;
        Step first = m_chain.takeFirst();
        first.delayMs += step.delayMs;
        run(first, h);
        break;
    }
    case Step::Close:
        say(QStringLiteral("closing as the script says"));
        closeAfterSending(step.delayMs);
        break;
    case Step::Silence:
        break;
    }
}

void Link::reply(const CommandHeader& h, const QString& cmd, const QString& status, const QString& text, int delayMs,
                 const QString& recSize, const QString& numRecs, const QString& recName, const QString& transCount)
{
    if (!canSend())
        return;
    endStressRun();
    const QByteArray bytes = encodeReply(h, cmd, status, text, recSize, numRecs, recName, transCount);
    if (m_server.log().on())
        say(QStringLiteral("send cmd=") + Log::quoted(cmd) + QStringLiteral(" opt=") +
            Log::quoted(h.OptionIn.isEmpty() ? QStringLiteral("01") : h.OptionIn) + QStringLiteral(" st=") +
            Log::quoted(status) + QStringLiteral(" len=") + QString::number(text.size()) +
            (delayMs > 0 ? QStringLiteral(" after ") + QString::number(delayMs) + QStringLiteral(" ms") : QString()));
    queueReply(bytes, delayMs);
}

bool Link::canSend() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray Link::encodeReply(const CommandHeader& h, const QString& cmd, const QString& status, const QString& text,
                             const QString& recSize, const QString& numRecs, const QString& recName,
                             const QString& transCount)
{
    // The date and time texts change once a second; reading the local time
    // and formatting it for every reply costs more than the rest of a small reply.
    static qint64 stampSecs = -1;
    static QString dateText, timeText;
    if (const qint64 secs = QDateTime::currentSecsSinceEpoch(); secs != stampSecs) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(secs);
        dateText = now.toString(QStringLiteral("yyyyMMdd"));
        timeText = now.toString(QStringLiteral("hhmmss"));
        stampSecs = secs;
    }
    udtMessageHeader r;
    r.strVersion = QStringLiteral("01");
    r.strTaskApp = h.Task_App;
    r.strTaskModule = h.Task_Module;
    r.strTaskTask = h.Task_Task;
    r.strCmd = cmd;
    r.strOpt = h.OptionIn.isEmpty() ? QStringLiteral("01") : h.OptionIn;
    r.strStatus = status;
    r.strEncrypt = QStringLiteral("N");
    r.strDatabase = h.Database;
    r.strParam6_1 = h.Param6_1;
    r.strParam6_2 = h.Param6_2;
    r.strServerID = QStringLiteral("ZAS%1").arg(m_entry.name).left(8);
    r.strConnectionID = QStringLiteral("%1").arg(m_id % 100000, 5, 10, QLatin1Char('0'));
    r.strDate = dateText;
    r.strTime = timeText;
    r.strTransCount = transCount.isNull() ? QString::number(m_commands) : transCount;
    r.strMsgLength = QString::number(text.size());
    r.strSequence = QString::number(++m_sent);
    r.strRecSize = recSize;
    r.strNumRecs = numRecs;
    r.strRecName = recName.isNull() ? h.RecName : recName;
    QStringList fields = r.toFields();
    fields.append(text);
    return wire::EncodeFrame(wire::Reply, fields, {}, m_server.options().maxFrameBytes, vb::ErrInvalidCall,
                             vb::ErrInvalidCall);
}

void Link::queueReply(const QByteArray& bytes, int delayMs)
{
    m_out.push_back({delayMs, bytes, false});
    m_outBytes += bytes.size();
    flushOut();
    countUnsent();
    const qint64 waiting = pendingOutput();
    if (waiting > m_server.options().outputCloseBytes)
        abortLink(QString::number(waiting) + QStringLiteral(" bytes of replies wait unread, more than ") +
                  QString::number(m_server.options().outputCloseBytes));
}

void Link::closeAfterSending(int delayMs)
{
    m_state = State::Closing;
    if (m_stream) {
        // After the receive test's last reply.
        m_stream->closeAfter = true;
        m_stream->closeDelayMs = delayMs;
        return;
    }
    m_out.push_back({delayMs, {}, true});
    flushOut();
}

void Link::queueProduce()
{
    queueOnce(m_produceQueued, &Link::produce);
}

// Makes the next replies of the receive test while the client takes them,
// within the link's own bound and the server's, and a share per pass of the
// event loop so that the other links keep being served.
void Link::produce()
{
    m_produceQueued = false;
    const qint64 limit = m_server.options().outputPauseBytes;
    int made = 0;
    qint64 bytes = 0;
    while (m_stream && canSend() && !outputFull(limit)) {
        if (made >= kStreamRepliesPerPass || bytes >= m_server.options().readChunkBytes) {
            queueProduce();
            return;
        }
        Stream& s = *m_stream;
        const bool last = s.made == s.test.messages;
        const QByteArray frame = last ? encodeReply(s.h, s.test.cmd, QStringLiteral("03"), ReceiveTestDoneText())
                                      : encodeReply(s.h, s.test.cmd, QStringLiteral("02"), s.test.text);
        s.bytes += frame.size();
        bytes += frame.size();
        ++made;
        if (last) {
            const bool close = s.closeAfter;
            const int delayMs = s.closeDelayMs;
            endStream(true);
            queueReply(frame, 0);
            if (close)
                closeAfterSending(delayMs);
            else
                queuePump();
            return;
        }
        ++s.made;
        queueReply(frame, 0);
    }
}

// One log line for the whole receive test, however it ends.
void Link::endStream(bool done)
{
    if (!m_stream)
        return;
    const Stream& s = *m_stream;
    if (m_server.log().on())
        say(QStringLiteral("send receive test ") +
            (done ? QStringLiteral("done: ") + QString::number(s.made) + QStringLiteral(" replies")
                  : QStringLiteral("stopped: ") + QString::number(s.made) + QStringLiteral(" of ") +
                        QString::number(s.test.messages) + QStringLiteral(" replies")) +
            QStringLiteral(" cmd=") + Log::quoted(s.test.cmd) + QStringLiteral(" st=\"02\" len=") +
            QString::number(s.test.text.size()) + (done ? QStringLiteral(", then st=\"03\"") : QString()) +
            QStringLiteral(", ") + QString::number(s.bytes) + QStringLiteral(" bytes"));
    m_stream.reset();
}

void Link::endStressRun()
{
    if (m_stressRun.replies == 0)
        return;
    if (m_server.log().on())
        say(QStringLiteral("send stress replies: ") + QString::number(m_stressRun.replies) +
            QStringLiteral(" cmd=\"02\" st=\"00\", ") + QString::number(m_stressRun.bytes) + QStringLiteral(" bytes"));
    m_stressRun = {};
}

void Link::flushOut()
{
    while (!m_out.empty() && !m_delay.isActive() && m_socket) {
        Out& o = m_out.front();
        if (o.delayMs > 0) {
            m_delay.start(o.delayMs);
            o.delayMs = 0;
            return;
        }
        if (o.close) {
            m_out.clear();
            m_outBytes = 0;
            // A client that does not take what is left is cut off at the
            // write limit.
            if (m_socket->bytesToWrite() > 0 && !armed(Write))
                arm(Write, m_server.options().writeTimeoutMs);
            m_socket->disconnectFromHost();
            countUnsent();
            return;
        }
        m_socket->write(o.bytes);
        m_outBytes -= o.bytes.size();
        m_socket->flush();  // out now, not on the next pass of the event loop
        m_out.pop_front();
        if (!armed(Write))
            arm(Write, m_server.options().writeTimeoutMs);
    }
    countUnsent();
}

}  // namespace zas
