#include "Listener.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zas {

namespace {
// The stress test connects hundreds of clients in one burst.
constexpr int kBacklog = 1024;
// Clients taken per pass of the event loop, so that a flood of connects does
// not hold up the links already open.
constexpr int kAcceptsPerPass = 64;

// Errors of one connection that accept reports in its place (the client
// gave up, or the network failed it): the next one is taken as usual.
bool isOneClientsError(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP: return true;
    default: return false;
    }
}
}  // namespace

Listener::Listener(QObject* parent) : QObject(parent) {}

Listener::~Listener()
{
    close();
}

QString Listener::listen(quint16 port)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return qt_error_string(errno);
    // As QTcpServer does: a port whose last links linger in TIME_WAIT can be
    // listened on again at once.
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    m_fd = fd;
    m_port = ntohs(addr.sin_port);
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        if (onPending)
            onPending();
    });
    return {};
}

void Listener::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool Listener::resting() const
{
    return m_notifier && !m_notifier->isEnabled();
}

Listener::Pass Listener::acceptPending()
{
    if (m_fd < 0)
        return Pass::Drained;
    for (int n = 0; n < kAcceptsPerPass; ++n) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&from), &fromSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto* socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                delete socket;
            } else if (socket->peerAddress().isNull()) {
                // A client that reset its link while it waited in the backlog
                // is still handed over, but it has no peer any more: there is
                // no one to serve. Only accept knew where it came from.
                delete socket;
                if (onGone)
                    onGone(fromSize >= socklen_t(sizeof(from)) && from.sin_family == AF_INET && from.sin_port != 0
                               ? QHostAddress(reinterpret_cast<const sockaddr*>(&from)).toString() + QLatin1Char(':') +
                                     QString::number(ntohs(from.sin_port))
                               : QString());
            } else if (onLink) {
                onLink(socket);
            }
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            m_notifier->setEnabled(true);
            return Pass::Drained;
        }
        if (isOneClientsError(error))
            continue;
        // Out of descriptors (or memory) the client stays in the backlog and
        // the socket stays ready: waiting for it to be ready again would
        // spin. The client waits until the listener is asked again.
        m_error = error;
        m_notifier->setEnabled(false);
        return Pass::Failed;
    }
    m_notifier->setEnabled(true);
    return Pass::Busy;
}

}  // namespace zas
