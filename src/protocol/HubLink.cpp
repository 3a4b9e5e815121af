#include "protocol/HubLink.h"

#include <QJsonArray>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <cerrno>

#include "runtime/AppError.h"
#include "runtime/SocketSend.h"
#include "protocol/HubPaths.h"

namespace zol::hub {

namespace {

const QString kSource = QStringLiteral("DEDaru");
const QString kClosedTheLink = QStringLiteral("the session server closed the link");
constexpr int kDefaultTimeoutMs = 10000;
int g_timeoutMs = kDefaultTimeoutMs;

std::weak_ptr<HubLink>& currentLink()
{
    static std::weak_ptr<HubLink> l;
    return l;
}

[[noreturn]] void raiseUnavailable(const QString& why)
{
    throw vb::AppError(vb::ErrServerUnavailable, kSource,
                       vb::ErrorText(vb::ErrServerUnavailable) + QStringLiteral(" (") + why + QLatin1Char(')'));
}

}  // namespace

HubLink::~HubLink() = default;

int HubLink::CallTimeoutMs() { return g_timeoutMs; }
void HubLink::SetCallTimeoutMs(int ms) { g_timeoutMs = ms; }

QVariant HubLink::Call(const QString& object, const QString& kind, const QString& member, const QVariantList& args,
                       QVariantList* byref)
{
    if (m_lost)
        RaiseLost(QStringLiteral("the link to the session server is lost: ") + m_lostWhy);
    const qint64 id = ++m_nextId;
    const QJsonObject reply = Exchange(callObject(id, object, kind, member, args));
    try {
        if (reply.value(QStringLiteral("reply")).toInteger(-1) != id)
            throw ProtocolError(QStringLiteral("a reply to another call"));
        if (reply.contains(QStringLiteral("error"))) {
            const QJsonObject e = reply.value(QStringLiteral("error")).toObject();
            const long number = long(e.value(QStringLiteral("number")).toInteger(0));
            if (number == 0)
                throw ProtocolError(QStringLiteral("an error without a number"));
            throw vb::AppError(number, kSource, e.value(QStringLiteral("description")).toString());
        }
        const QVariant value = reply.contains(QStringLiteral("value"))
                                   ? DecodeValue(reply.value(QStringLiteral("value")))
                                   : QVariant();
        if (byref) {
            *byref = args;
            const QJsonObject changed = reply.value(QStringLiteral("byref")).toObject();
            for (auto it = changed.begin(); it != changed.end(); ++it) {
                bool ok = false;
                const int i = it.key().toInt(&ok);
                if (!ok || i < 0 || i >= args.size())
                    throw ProtocolError(QStringLiteral("a by-reference argument that was not passed"));
                (*byref)[i] = DecodeValue(it.value());
            }
        }
        return value;
    } catch (const ProtocolError& e) {
        RaiseLost(e.text());
    }
}

// Most calls read a property: the same object, kind and member without
// arguments every time, a dozen of them for each connection the console
// opens. Their call objects are kept by member, so that such a call only
// sets its number; building the object anew costs ten times as much.
QJsonObject HubLink::callObject(qint64 id, const QString& object, const QString& kind, const QString& member,
                                const QVariantList& args)
{
    constexpr qsizetype kKeptCalls = 128;  // more members than any session object has
    if (args.isEmpty()) {
        const auto it = m_kept.constFind(member);
        if (it != m_kept.constEnd() && it->object == object && it->kind == kind) {
            QJsonObject call = it->call;
            call[QLatin1String("call")] = id;
            return call;
        }
    }
    QJsonObject call{{QStringLiteral("call"), id},
                     {QStringLiteral("object"), object},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("member"), member},
                     {QStringLiteral("args"), EncodeArgs(args)}};
    if (args.isEmpty()) {
        if (m_kept.size() >= kKeptCalls)
            m_kept.clear();
        m_kept.insert(member, {object, kind, call});
    }
    return call;
}

void HubLink::QueueEvent(const QJsonObject& frame)
{
    PendingEvent e;
    e.name = frame.value(QStringLiteral("event")).toString();
    e.object = frame.value(QStringLiteral("object")).toString();
    e.args = DecodeArgs(frame.value(QStringLiteral("args")));
    e.batch = frame.value(QStringLiteral("batch")).toInteger(-1);
    if (e.name.isEmpty() || e.object.isEmpty())
        throw ProtocolError(QStringLiteral("an event without a name or object"));
    m_events.append(e);
    QMetaObject::invokeMethod(this, [this] { deliverOne(); }, Qt::QueuedConnection);
}

void HubLink::deliverOne()
{
    if (m_events.isEmpty())
        return;
    const PendingEvent e = m_events.takeFirst();
    // A handler may release the last object that holds this link.
    const auto keep = weak_from_this().lock();
    // Receivers guard their own handlers; the link only hands the event on.
    emit EventArrived(e.object, e.name, e.args, e.batch);
}

void HubLink::TakeRefusal(const QJsonObject& frame)
{
    // The server's own words, for a message box: a line of modest length.
    constexpr qsizetype kMaxReasonChars = 500;
    QString why = frame.value(QStringLiteral("refused")).toString().simplified().left(kMaxReasonChars);
    if (why.isEmpty())
        why = QStringLiteral("no reason given");
    if (!m_lost)
        m_refusedWhy = why;
    MarkLost(QStringLiteral("the session server refused the link: ") + why);
}

void HubLink::MarkLost(const QString& why)
{
    if (m_lost)
        return;
    m_lost = true;
    m_lostWhy = why;
    Close();
}

void HubLink::RaiseLost(const QString& why)
{
    MarkLost(why);
    raiseUnavailable(why);
}

// ---- Local socket ------------------------------------------------------------

std::shared_ptr<LocalHubLink> LocalHubLink::Connect(const QString& socketPath)
{
    const QString unfit = CheckSocketFolder(socketPath);
    if (!unfit.isEmpty())
        raiseUnavailable(QStringLiteral("zolhub is not running: ") + unfit);
    std::shared_ptr<LocalHubLink> link(new LocalHubLink());
    LocalHubLink* l = link.get();
    l->m_socket.connectToServer(socketPath);
    if (!l->m_socket.waitForConnected(CallTimeoutMs()))
        raiseUnavailable(QStringLiteral("zolhub is not running at %1").arg(socketPath));
    connect(&l->m_socket, &QLocalSocket::readyRead, l, [l] { l->drain(); });
    connect(&l->m_socket, &QLocalSocket::disconnected, l, [l] {
        l->drain();  // what the server wrote last still counts
        l->MarkLost(kClosedTheLink);
    });
    return link;
}

LocalHubLink::~LocalHubLink()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

void LocalHubLink::Close()
{
    m_socket.abort();
}

void LocalHubLink::Poll()
{
    if (IsLost())
        return;
    m_socket.waitForReadyRead(0);
    drain();
    if (m_socket.state() != QLocalSocket::ConnectedState)
        MarkLost(kClosedTheLink);
}

QJsonObject LocalHubLink::Exchange(const QJsonObject& call)
{
    if (IsLost() || m_socket.state() != QLocalSocket::ConnectedState)
        RaiseLost(kClosedTheLink);
    m_waiting = call.value(QStringLiteral("call")).toInteger();
    m_reply.reset();
    const QByteArray frame = EncodeFrame(call);
    const qint64 sent = m_answered ? 0 : sendFirst(frame);
    if (sent >= 0 && sent < frame.size()) {
        m_socket.write(frame.constData() + sent, frame.size() - sent);
        m_socket.flush();
    }
    const QDeadlineTimer deadline(CallTimeoutMs());
    for (;;) {
        drain();
        if (m_reply) {
            m_waiting = -1;
            m_answered = true;
            return *std::exchange(m_reply, std::nullopt);
        }
        if (IsLost() || m_socket.state() != QLocalSocket::ConnectedState)
            RaiseLost(kClosedTheLink);
        if (deadline.hasExpired())
            RaiseLost(QStringLiteral("no answer within %1 ms").arg(CallTimeoutMs()));
        m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// A server that refuses a link says why and closes it at once, maybe
// before the first call goes out. Through the socket object, a write to the
// closed link would end it there and throw away the refusal that waits to
// be read; written straight to the socket, the write just fails, and the
// refusal is read as the reply would have been. The bytes sent, or -1 when
// the server has closed the link.
qint64 LocalHubLink::sendFirst(const QByteArray& frame)
{
    const qintptr fd = m_socket.socketDescriptor();
    if (fd < 0 || m_socket.bytesToWrite() > 0)
        return 0;
    int error = 0;
    const qint64 sent = SendNow(int(fd), frame, error);
    return error == EPIPE || error == ECONNRESET ? -1 : sent;
}

void LocalHubLink::drain()
{
    if (IsLost())
        return;
    const QByteArray bytes = m_socket.readAll();
    if (bytes.isEmpty())
        return;
    try {
        for (const QJsonObject& f : m_reader.feed(bytes)) {
            if (f.contains(QStringLiteral("reply"))) {
                // A late reply to a call that was given up is dropped.
                if (f.value(QStringLiteral("reply")).toInteger(-2) == m_waiting)
                    m_reply = f;
            } else if (f.contains(QStringLiteral("event"))) {
                QueueEvent(f);
            } else if (f.contains(QStringLiteral("refused"))) {
                TakeRefusal(f);
                return;
            } else {
                throw ProtocolError(QStringLiteral("a frame that is neither a reply nor an event"));
            }
        }
    } catch (const ProtocolError& e) {
        MarkLost(QStringLiteral("the session server broke the protocol: ") + e.text());
    }
}

// ---- The process's link ------------------------------------------------------

std::shared_ptr<HubLink> SharedLink()
{
    if (auto l = currentLink().lock(); l && !l->IsLost()) {
        l->Poll();
        if (!l->IsLost())
            return l;
    }
    const auto& factory = linkFactorySeam.get();
    std::shared_ptr<HubLink> l = factory ? factory() : LocalHubLink::Connect(DefaultSocketPath());
    currentLink() = l;
    return l;
}

void DropSharedLink()
{
    currentLink().reset();
}

void ResetLinksForTests()
{
    currentLink().reset();
    linkFactorySeam.set(nullptr);
    g_timeoutMs = kDefaultTimeoutMs;
}

}  // namespace zol::hub
