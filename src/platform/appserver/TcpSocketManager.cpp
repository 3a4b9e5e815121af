#include "platform/appserver/TcpSocketManager.h"

#include <QAtomicInt>
#include <QNetworkProxy>

#include "runtime/ResourceLimits.h"
#include "runtime/SocketSend.h"

namespace zol {

namespace {
const QString kSource = QStringLiteral("ZOLSocketManager");

// Handles are unique in the process, so a handle text given to the wrong
// instance is never taken for one of its own connections.
QAtomicInt gLastHandle{0};
const ProgramState::Registrar handlesReset{ProgramState::Stage::Modules, [] { gLastHandle.storeRelaxed(0); }};

qint32 nextHandle()
{
    return gLastHandle.fetchAndAddRelaxed(1) + 1;
}

QString callSource(const char* call)
{
    return kSource + QLatin1Char('.') + QLatin1String(call);
}
}  // namespace

TcpSocketManager::TcpSocketManager(QObject* parent) : ZOLSocketManager(parent)
{
    qRegisterMetaType<zol::udtMessageHeader>();
}

TcpSocketManager::~TcpSocketManager()
{
    for (auto& [h, c] : m_connections)
        dropSocket(*c, false);
}

QString TcpSocketManager::where(const Connection& c) const
{
    return QStringLiteral("connection %1 to %2:%3").arg(c.handle).arg(c.server, c.port);
}

TcpSocketManager::Connection& TcpSocketManager::find(const QString& handle, const char* call)
{
    bool ok = false;
    const qint32 h = handle.trimmed().toInt(&ok);
    auto it = ok ? m_connections.find(h) : m_connections.end();
    if (it == m_connections.end())
        vb::Raise(sockerr::UnknownHandle, callSource(call),
                  QStringLiteral("There is no open connection with the handle \"%1\".").arg(handle));
    return *it->second;
}

qint32 TcpSocketManager::OpenConnection(const QString& server, const QString& port)
{
    const char* call = "OpenConnection";
    if (released())
        vb::Raise(sockerr::NotConnected, callSource(call), QStringLiteral("The socket manager has been released."));
    if (server.isEmpty())
        vb::Raise(sockerr::BadArgument, callSource(call), QStringLiteral("No server address was given."));
    bool ok = false;
    const uint p = port.trimmed().toUInt(&ok);
    if (!ok || p == 0 || p > 65535)
        vb::Raise(sockerr::BadArgument, callSource(call),
                  QStringLiteral("The port \"%1\" is not a port number (1 to 65535).").arg(port));

    // The connection's socket takes one descriptor; one that would leave
    // fewer than the reserve free is refused here, as this open's error,
    // and nothing is opened.
    const int free = FreeDescriptors(DescriptorReserve + 1);
    if (free <= DescriptorReserve)
        vb::Raise(sockerr::NoDescriptors, callSource(call),
                  QStringLiteral("Could not open a connection to %1:%2: the program may open only %3 more files "
                                 "(its limit is %4), and it keeps the last %5 for its windows, logs and settings. "
                                 "Close connections, or raise the limit on open files (ulimit -n).")
                      .arg(server, port)
                      .arg(free)
                      .arg(OpenFileLimit())
                      .arg(DescriptorReserve));

    auto c = std::make_unique<Connection>();
    c->handle = nextHandle();
    c->server = server;
    c->port = port;
    c->reader.SetMaxBodyBytes(m_maxFrameBytes);
    auto* s = new QTcpSocket(this);
    c->socket = s;
    // Application servers are reached directly, as the program never sets
    // a proxy; saying so spares every connect a look-up in the proxy
    // settings, which the stress test's burst makes a thousand times.
    s->setProxy(QNetworkProxy::NoProxy);
    const qint32 h = c->handle;
    // The connect goes on after this call returns: a refusal, or an address
    // that does not answer within the limit, ends the connection through
    // ErrorInfo. So no open holds the window, not even a burst of a
    // thousand towards an address that drops every packet.
    auto* limit = new QTimer(s);
    limit->setSingleShot(true);
    c->connectLimit = limit;
    connect(limit, &QTimer::timeout, this,
            [this, h] { onConnectFailed(h, QStringLiteral("no answer within %1 ms").arg(m_connectTimeoutMs)); });
    connect(s, &QTcpSocket::connected, this, [this, h] { onConnected(h); });
    // channelReadyRead, unlike readyRead, also comes while a handler of ours
    // nests the event loop inside the socket's own notification, so later
    // replies are still read and queued behind the one being handled.
    connect(s, &QTcpSocket::channelReadyRead, this, [this, h](int) { onReadyRead(h); });
    connect(s, &QTcpSocket::disconnected, this, [this, h] { onClosed(h, sockerr::PeerClosed, {}); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, h, s](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            onClosed(h, sockerr::PeerClosed, {});
        else
            onClosed(h, sockerr::SocketFault, s->errorString());
    });
    // Registered first: a refusal may be signalled from inside the connect
    // call itself, and its report is delivered through the event loop all
    // the same.
    m_connections.emplace(h, std::move(c));
    limit->start(m_connectTimeoutMs);
    s->connectToHost(server.trimmed(), quint16(p));
    return h;
}

void TcpSocketManager::onConnected(qint32 handle)
{
    auto it = m_connections.find(handle);
    if (it == m_connections.end() || !it->second->open)
        return;
    Connection& c = *it->second;
    // Stopped here, not only handed to deleteLater: a handler that nests the
    // event loop keeps the deferred delete back, and the limit would then
    // end a connection made long before.
    if (c.connectLimit) {
        c.connectLimit->stop();
        c.connectLimit->deleteLater();
    }
    c.connectLimit = nullptr;
    if (c.socket) {
        c.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Frames sent while the connect was under way wait in the socket's
        // buffer; they go now.
        if (c.socket->bytesToWrite() > 0)
            c.socket->flush();
    }
}

void TcpSocketManager::onConnectFailed(qint32 handle, const QString& why)
{
    // Only a connect still under way can fail: once made, the connection
    // ends through onClosed alone.
    auto it = m_connections.find(handle);
    if (it == m_connections.end() || !it->second->open || !it->second->connectLimit)
        return;
    Connection& c = *it->second;
    fault(c, sockerr::ConnectFailed, QStringLiteral("Could not connect to %1:%2: %3.").arg(c.server, c.port, why));
}

void TcpSocketManager::AddConnection(const QString& handle, const QString& server, const QString& port)
{
    Connection& c = find(handle, "AddConnection");
    c.server = server;
    c.port = port;
}

void TcpSocketManager::Send_To_Server(const QString& handle)
{
    const char* call = "Send_To_Server";
    Connection& c = find(handle, call);
    if (!c.open || !c.socket)
        vb::Raise(sockerr::NotConnected, callSource(call),
                  QStringLiteral("The %1 is closed; nothing was sent.").arg(where(c)));
    wire::Seal seal;
    seal.wrap = c.wrap;
    seal.beginSentinel = c.beginSentinel;
    seal.endSentinel = c.endSentinel;
    seal.tag = m_haveKeys && (m_header.Encrypt == QLatin1String("Y") || m_header.Encrypt == QLatin1String("X"));
    seal.key = m_key;
    seal.signer = m_signer.get();
    const QByteArray frame = wire::EncodeFrame(wire::Command, m_header.toFields(), seal, m_maxFrameBytes,
                                               sockerr::NotLatin1, sockerr::FrameTooLarge);
    const qint64 direct = writeDirect(*c.socket, frame);
    if (direct == frame.size())
        return;
    if (c.socket->write(frame.constData() + direct, frame.size() - direct) != frame.size() - direct)
        vb::Raise(sockerr::NotConnected, callSource(call),
                  QStringLiteral("Writing to the %1 failed: %2.").arg(where(c), c.socket->errorString()));
    // Hand the frame to the kernel now rather than on the next pass of the
    // event loop; what the kernel cannot take yet still goes out later, and
    // while the connect is under way all of it goes once it is made.
    if (c.socket->state() == QAbstractSocket::ConnectedState)
        c.socket->flush();
}

// Frames go out at once anyway, so when nothing waits in the socket's own
// buffer the frame is handed straight to the kernel. Through the socket
// object each write would switch its write notification on and off again,
// and with hundreds of connections that costs more than the write itself.
// What the kernel does not take, and every error, goes the usual way, so
// order and error reports stay the socket object's.
qint64 TcpSocketManager::writeDirect(QTcpSocket& socket, const QByteArray& frame)
{
    if (socket.bytesToWrite() > 0 || socket.state() != QAbstractSocket::ConnectedState)
        return 0;
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return 0;
    int error = 0;
    return SendNow(int(fd), frame, error);
}

void TcpSocketManager::SetKeys(const QString& key1, const QString& key2)
{
    m_key = wire::TagKey(key1, key2);
    m_signer = std::make_unique<wire::TagSigner>(m_key);
    m_haveKeys = true;
}

void TcpSocketManager::SetSentinels(const QString& handle, const QString& beginSentinel, const QString& endSentinel)
{
    const char* call = "SetSentinels";
    Connection& c = find(handle, call);
    for (const QString* s : {&beginSentinel, &endSentinel})
        if (wire::FirstNonLatin1(*s) >= 0)
            vb::Raise(sockerr::NotLatin1, callSource(call),
                      QStringLiteral("A sentinel holds a character outside Latin-1; the sentinels were not set."));
    c.wrap = true;
    c.beginSentinel = beginSentinel;
    c.endSentinel = endSentinel;
}

void TcpSocketManager::CommandDone(bool done)
{
    if (done)
        ++m_commandsDone;
}

void TcpSocketManager::dropSocket(Connection& c, bool flush)
{
    c.open = false;
    if (c.connectLimit)
        c.connectLimit->stop();
    c.connectLimit = nullptr;
    if (QTcpSocket* s = c.socket) {
        s->disconnect(this);
        // A connect still under way is given up at once.
        if (flush && s->state() == QAbstractSocket::ConnectedState)
            s->disconnectFromHost();
        else
            s->abort();
        s->deleteLater();
        c.socket = nullptr;
    }
}

void TcpSocketManager::CloseConnection(const QString& handle)
{
    Connection& c = find(handle, "CloseConnection");
    const qint32 h = c.handle;
    dropSocket(c, true);
    m_connections.erase(h);
    dropQueued(h);
}

void TcpSocketManager::Release()
{
    for (auto& [h, c] : m_connections)
        dropSocket(*c, true);
    m_connections.clear();
    ZOLSocketManager::Release();
}

void TcpSocketManager::onReadyRead(qint32 handle)
{
    QPointer<TcpSocketManager> self(this);
    for (bool first = true;; first = false) {
        // Looked up afresh each time: a handler may have closed the
        // connection or released the whole instance.
        auto it = m_connections.find(handle);
        if (it == m_connections.end() || !it->second->open || !it->second->socket)
            return;
        if (!first && it->second->socket->bytesAvailable() == 0)
            return;
        readFrames(*it->second);
        // The replies just read go to their handler now, from this pass of
        // the event loop, rather than one pass later: the queue still lets
        // only one handler run at a time, and one that nests the event loop
        // keeps the rest waiting. Bytes that came in meanwhile without a
        // notification are read on the next turn.
        deliverNow();
        if (!self || released())
            return;
    }
}

void TcpSocketManager::readFrames(Connection& c)
{
    const bool ok = c.reader.feed(c.socket->readAll());
    while (c.reader.hasFrame()) {
        wire::Frame f = c.reader.takeFrame();
        if (f.kind != wire::Reply) {
            fault(c, sockerr::MalformedFrame,
                  QStringLiteral("The %1 sent a frame that is not a reply; the connection was closed.").arg(where(c)));
            return;
        }
        QString text = f.fields.size() > udtMessageHeader::FieldCount ? std::move(f.fields[udtMessageHeader::FieldCount])
                                                                      : QString();
        // Delivered by the caller (onReadyRead), or posted with the fault
        // that follows (onClosed).
        queueReply(c.handle, udtMessageHeader::fromFields(f.fields), std::move(text), false);
    }
    if (!ok)
        fault(c, sockerr::MalformedFrame,
              QStringLiteral("The %1 sent %2; the connection was closed.").arg(where(c), c.reader.error()));
}

void TcpSocketManager::onClosed(qint32 handle, qint32 number, const QString& why)
{
    auto it = m_connections.find(handle);
    if (it == m_connections.end() || !it->second->open)
        return;
    Connection& c = *it->second;
    if (c.connectLimit) {
        onConnectFailed(handle, why.isEmpty() ? QStringLiteral("the server closed it") : why);
        return;
    }
    // Replies that came just before the close are still delivered, first.
    if (c.socket && c.socket->bytesAvailable() > 0)
        readFrames(c);
    if (!c.open)
        return;
    const QString tail = c.reader.hasPartialFrame() ? QStringLiteral(" in the middle of a frame") : QString();
    fault(c, number,
          QStringLiteral("The %1 ended%2: %3.")
              .arg(where(c), tail, number == sockerr::PeerClosed ? QStringLiteral("the server closed it") : why));
}

void TcpSocketManager::fault(Connection& c, qint32 number, const QString& text)
{
    dropSocket(c, false);
    queueError(c.handle, number, text);
}

}  // namespace zol
