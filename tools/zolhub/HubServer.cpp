#include "HubServer.h"
#include "Stderr.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>
#include <vector>

#include "runtime/FileWrite.h"
#include "protocol/HubPaths.h"
#include "protocol/LogText.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using zol::hub::EncodeFrame;
using zol::hub::HubCore;
using zol::hub::ProtocolError;

namespace {
void warn(const QString& text)
{
    Say(text);
}

QByteArray journalLine(QJsonObject line)
{
    line.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}
}  // namespace

HubServer::HubServer(HubCore& core, QString socketPath) : m_core(core), m_socketPath(std::move(socketPath))
{
    m_listener.onLink = [this](QLocalSocket* s) { onNewLink(s); };
    m_listener.onRefused = [this](int error) { onRefused(error); };
    m_core.journal = [this](const QJsonObject& call) {
        if (m_journal.IsOpen())
            m_journal.Write(journalLine(call));
    };
    m_core.problem = warn;
    m_core.saveState = [this] { return writeState(); };
}

HubServer::~HubServer()
{
    // The links go before the tables that describe them: a socket that is
    // destroyed still says it disconnected, and its handlers read those
    // tables. Nothing of theirs may run once this object is going, whether
    // the link is still open or only waits to be deleted.
    for (QLocalSocket* s : m_listener.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        if (const auto it = m_conns.find(s); it != m_conns.end())
            it->output->Stop();
        s->disconnect(this);
        delete s;
    }
    m_conns.clear();
    m_byClient.clear();
    m_core.journal = nullptr;
    m_core.problem = nullptr;
    m_core.saveState = nullptr;
    Close();
}

QString HubServer::Listen()
{
    const QString unfit = zol::hub::PrepareSocketFolder(m_socketPath);
    if (!unfit.isEmpty())
        return unfit;
    // The folder's lock, not the socket file, tells that a zolhub serves
    // here: the socket can be missing for a moment, and a second zolhub
    // would rewrite the state file that the first one keeps.
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    const int lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return QStringLiteral("cannot open the socket folder %1: %2").arg(folder, qt_error_string(errno));
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lock);
        if (error == EWOULDBLOCK)
            return QStringLiteral("zolhub is already running in the folder %1 (it keeps the state file %2 there)")
                .arg(folder, zol::hub::StateFilePath(m_socketPath));
        return QStringLiteral("cannot lock the socket folder %1: %2").arg(folder, qt_error_string(error));
    }
    m_folderLock = lock;
    const auto unlock = [this] {
        ::close(m_folderLock);
        m_folderLock = -1;
    };
    if (QFile::exists(m_socketPath)) {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000)) {
            unlock();
            return QStringLiteral("zolhub is already running at %1").arg(m_socketPath);
        }
        QFile::remove(m_socketPath);  // left over from a zolhub that died
    }
    if (const QString err = m_listener.Listen(m_socketPath); !err.isEmpty()) {
        unlock();
        return err;
    }
    m_listening = true;
    if (const QString err = writeState(); !err.isEmpty()) {
        Close();
        return err;
    }
    return {};
}

void HubServer::Close()
{
    if (!m_listening)
        return;
    m_listening = false;
    m_journal.Flush(zol::LogWriter::StopFlushMs);
    m_listener.Close();
    // Only the file this hub wrote; a link someone planted is left alone.
    const QString state = zol::hub::StateFilePath(m_socketPath);
    struct stat st {};
    if (::lstat(QFile::encodeName(state).constData(), &st) == 0 && S_ISREG(st.st_mode))
        QFile::remove(state);
    ::close(m_folderLock);
    m_folderLock = -1;
}

QString HubServer::OpenJournal(const QString& path)
{
    // Said once: a full disk would otherwise repeat it for every call.
    m_journal.SetFailed([path](const QString& reason) {
        warn(QStringLiteral("the journal %1 cannot be written (%2); calls go on without it").arg(path, reason));
    });
    m_journal.SetDress([](const QString& text) { return journalLine({{QStringLiteral("note"), text}}); });
    if (const QString why = m_journal.Open(path); !why.isEmpty())
        return QStringLiteral("cannot open the journal %1: %2").arg(path, why);
    return {};
}

void HubServer::onRefused(int error)
{
    ++m_refused;
    if (m_refusalSaid.isValid() && !m_refusalSaid.hasExpired(kRefusalNoticeMs))
        return;
    warn(QStringLiteral("%1 link(s) refused: %2; zolhub goes on listening at %3 and takes links again once "
                        "others close")
             .arg(m_refused)
             .arg(LocalListener::ShortOf(error), m_socketPath));
    m_refused = 0;
    m_refusalSaid.start();
}

void HubServer::onNewLink(QLocalSocket* s)
{
    Conn c;
    c.client = m_core.Connect();
    // Bytes not asked for stay in the kernel, where the sender waits.
    s->setReadBufferSize(2 * kReadChunkBytes);
    c.frameLimit = new QTimer(s);
    c.frameLimit->setSingleShot(true);
    c.frameLimit->setInterval(kFrameTimeoutMs);
    connect(c.frameLimit, &QTimer::timeout, this, [this, s] {
        const auto it = m_conns.find(s);
        if (it != m_conns.end() && it->reader.hasPartialFrame())
            closeLink(s, QStringLiteral("a frame left unfinished for %1 ms").arg(kFrameTimeoutMs));
    });
    c.output = new LinkOutput(s->socketDescriptor(), &m_unread, s);
    c.output->onWritten = [this, s] { onWritten(s); };
    m_byClient.insert(c.client, s);
    m_conns.insert(s, std::move(c));
    connect(s, &QLocalSocket::readyRead, this, [this, s] { pump(s); });
    connect(s, &QLocalSocket::disconnected, this, [this, s] { onDisconnected(s); });
    if (s->bytesAvailable() > 0)
        pump(s);
}

void HubServer::queuePump(QLocalSocket* s, Conn& c)
{
    if (c.queued)
        return;
    c.queued = true;
    QMetaObject::invokeMethod(this, [this, s] { pump(s); }, Qt::QueuedConnection);
}

// Answers a bounded share of one link's calls per pass of the event loop,
// and reads no more from a link while its replies wait unread.
void HubServer::pump(QLocalSocket* s)
{
    auto it = m_conns.find(s);
    if (it == m_conns.end())
        return;
    Conn& c = *it;
    c.queued = false;
    c.paused = false;
    int handled = 0;
    qint64 read = 0;
    for (;;) {
        while (!c.frames.empty()) {
            if (c.closing)
                return;
            if (c.output->Pending() > kOutputPauseBytes) {
                c.paused = true;
                return;
            }
            if (handled++ >= kFramesPerPass) {
                queuePump(s, c);
                return;
            }
            const QJsonObject frame = std::move(c.frames.front());
            c.frames.pop_front();
            try {
                const HubCore::Result r = m_core.Handle(c.client, frame);
                send(s, EncodeFrame(r.reply));
                sendEvents(r.events);
            } catch (const ProtocolError& e) {
                closeLink(s, e.text());
                return;
            }
            if (m_core.TakeStateChanged())
                if (const QString err = writeState(); !err.isEmpty())
                    warn(err);
        }
        if (c.closing || c.output->Pending() > kOutputPauseBytes) {
            c.paused = !c.closing;
            return;
        }
        if (read >= kReadChunkBytes) {
            if (s->bytesAvailable() > 0)
                queuePump(s, c);
            return;
        }
        const QByteArray bytes = s->read(kReadChunkBytes);
        if (bytes.isEmpty())
            return;
        read += bytes.size();
        try {
            for (QJsonObject& f : c.reader.feed(bytes))
                c.frames.push_back(std::move(f));
        } catch (const ProtocolError& e) {
            closeLink(s, e.text());
            return;
        }
        // The shared bound: a big frame past it is refused before its body
        // comes, unless links that have gone held the room. A peer that
        // sends no more keeps none: what can still come of its frame is
        // already in the system's buffer.
        const auto wanted = [&] { return c.sendsNoMore ? 0 : c.reader.partialFrameBytes(); };
        const auto pastBound = [&](qint64 want) {
            return want > c.reserved && want > kSmallFrameBytes && m_pending - c.reserved + want > kPendingBytes;
        };
        if (pastBound(wanted()))
            giveBackEnded();
        const qint64 want = wanted();
        if (pastBound(want)) {
            closeLink(s, QStringLiteral("a frame of %1 bytes would take unfinished frames past %2 bytes")
                             .arg(want)
                             .arg(kPendingBytes));
            return;
        }
        m_pending += want - c.reserved;
        c.reserved = want;
        if (!c.reader.hasPartialFrame())
            c.frameLimit->stop();
        else if (!c.frameLimit->isActive())
            c.frameLimit->start();
    }
}

void HubServer::send(QLocalSocket* s, const QByteArray& frame)
{
    const auto it = m_conns.find(s);
    if (it == m_conns.end() || it->closing)
        return;
    it->output->Write(frame);
    if (const qint64 unread = it->output->Pending(); unread > kOutputCloseBytes)
        closeLink(s, QStringLiteral("%1 bytes wait unread, more than %2").arg(unread).arg(kOutputCloseBytes));
    boundUnread();
}

void HubServer::sendEvents(const QList<HubCore::Outgoing>& events)
{
    // An event for many links (a launcher command to every program) is one
    // frame, which their outputs share.
    const QJsonObject* encoded = nullptr;
    QByteArray bytes;
    for (const HubCore::Outgoing& e : events) {
        QLocalSocket* target = m_byClient.value(e.client);
        if (!target)
            continue;
        if (!encoded || e.frame != *encoded) {
            bytes = EncodeFrame(e.frame);
            encoded = &e.frame;
        }
        send(target, bytes);
    }
}

void HubServer::giveBackEnded()
{
    std::vector<pollfd> polls;
    std::vector<QLocalSocket*> polled;
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
        if (it->closing)
            continue;
        // Sent now, the output of a peer that has gone fails, and is dropped.
        if (it->output->Pending() > 0) {
            it->output->SendNow();
            onWritten(it.key());
        }
        if (it->reserved > 0 && !it->sendsNoMore) {
            polls.push_back({int(it.key()->socketDescriptor()), POLLRDHUP, 0});
            polled.push_back(it.key());
        }
    }
    if (polls.empty() || ::poll(polls.data(), nfds_t(polls.size()), 0) <= 0)
        return;
    for (size_t i = 0; i < polls.size(); ++i) {
        if (!(polls[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
            continue;
        Conn& c = m_conns[polled[i]];
        c.sendsNoMore = true;
        m_pending -= std::exchange(c.reserved, 0);
    }
}

void HubServer::boundUnread()
{
    if (m_unread <= m_maxUnread)
        return;
    giveBackEnded();
    while (m_unread > m_maxUnread) {
        // The link that leaves the most, the oldest of equals.
        QLocalSocket* most = nullptr;
        const Conn* mostConn = nullptr;
        for (auto it = m_conns.cbegin(); it != m_conns.cend(); ++it) {
            const qint64 unread = it->output->Pending();
            if (it->closing || unread == 0)
                continue;
            if (!mostConn || unread > mostConn->output->Pending() ||
                (unread == mostConn->output->Pending() && it->client < mostConn->client)) {
                most = it.key();
                mostConn = &*it;
            }
        }
        if (!most)
            return;
        closeLink(most, QStringLiteral("%1 bytes wait unread, the most of any link, while all links together leave "
                                       "%2 bytes unread, more than %3")
                            .arg(mostConn->output->Pending())
                            .arg(m_unread)
                            .arg(m_maxUnread));
    }
}

void HubServer::onWritten(QLocalSocket* s)
{
    const auto it = m_conns.find(s);
    if (it != m_conns.end() && it->paused && it->output->Pending() <= kOutputPauseBytes / 2) {
        it->paused = false;
        queuePump(s, *it);
    }
}

void HubServer::closeLink(QLocalSocket* s, const QString& why)
{
    const auto it = m_conns.find(s);
    if (it == m_conns.end() || it->closing)
        return;
    it->closing = true;
    it->frames.clear();
    it->output->Stop();
    m_pending -= std::exchange(it->reserved, 0);
    // Peer text goes to the terminal escaped: it can neither steer it nor
    // forge a line of its own.
    warn(QStringLiteral("closed link ") + QString::number(it->client) + QStringLiteral(": ") +
         zol::EscapedLogText(why));
    // Closed from the event loop: the caller may still be inside the link's
    // own handler.
    QMetaObject::invokeMethod(s, [s] { s->abort(); }, Qt::QueuedConnection);
}

void HubServer::onDisconnected(QLocalSocket* s)
{
    const auto it = m_conns.find(s);
    if (it == m_conns.end())
        return;
    // The socket's descriptor is closed by now.
    it->output->Stop();
    if (!it->closing) {
        // The peer hung up: the calls it sent before still take effect (a
        // settings update, a launcher command), though nobody reads the
        // replies. Only the end of its reading tells that: a reply it does
        // not take fails to be written before, and leaves the link open.
        // What is left is bounded by the read buffer.
        it->closing = true;
        try {
            for (QJsonObject& f : it->reader.feed(s->readAll()))
                it->frames.push_back(std::move(f));
            for (const QJsonObject& frame : std::exchange(it->frames, {}))
                sendEvents(m_core.Handle(it->client, frame).events);
        } catch (const ProtocolError&) {
        }
        if (m_core.TakeStateChanged())
            if (const QString err = writeState(); !err.isEmpty())
                warn(err);
    }
    m_pending -= it->reserved;
    m_core.Disconnect(it->client);
    m_byClient.remove(it->client);
    m_conns.erase(it);
    s->deleteLater();
}

QString HubServer::writeState()
{
    // Keys and sentinels: readable by this user only, in a folder that is
    // closed to everyone else. A link planted in that folder would carry
    // them elsewhere, where they would outlive the hub: not written then.
    const QString path = zol::hub::StateFilePath(m_socketPath);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("the state file %1 is a symbolic link or not a plain file; the keys were not written "
                              "through it")
            .arg(path);
    const QString why =
        zol::WriteWholeFile(path, QJsonDocument(m_core.StateJson()).toJson(), zol::FileAccess::OwnerOnly);
    if (!why.isEmpty())
        return QStringLiteral("cannot write the state file %1: %2").arg(path, why);
    return {};
}
