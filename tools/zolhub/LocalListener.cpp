#include "LocalListener.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "protocol/HubPaths.h"
#include "protocol/HubProtocol.h"
#include "runtime/ResourceLimits.h"

namespace {
// Links taken per pass of the event loop, so that a flood of connects does
// not hold up the links already open.
constexpr int kAcceptsPerPass = 64;
}  // namespace

QString LocalListener::ShortOf(int error)
{
    const long files = zol::OpenFileLimit();
    const QString limit =
        files >= 0 && files < LONG_MAX ? QStringLiteral(" (the limit is %1)").arg(files) : QString();
    return qt_error_string(error) + limit;
}

LocalListener::LocalListener(QObject* parent) : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMs);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

LocalListener::~LocalListener()
{
    Close();
}

QString LocalListener::Listen(const QString& path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (const QString tooLong = zol::hub::CheckSocketPathLength(path); !tooLong.isEmpty())
        return tooLong;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("cannot listen at %1: %2").arg(path, qt_error_string(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("cannot listen at %1: %2").arg(path, qt_error_string(error));
    }
    if (::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        return QStringLiteral("cannot listen at %1: %2").arg(path, qt_error_string(error));
    }
    m_fd = fd;
    m_path = path;
    reserveSpare();
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return {};
}

void LocalListener::Close()
{
    m_rest.stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        QFile::remove(m_path);
    }
    if (m_spare >= 0) {
        ::close(m_spare);
        m_spare = -1;
    }
}

void LocalListener::reserveSpare()
{
    if (m_spare < 0)
        m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void LocalListener::acceptPending()
{
    reserveSpare();
    for (int n = 0; n < kAcceptsPerPass && m_fd >= 0; ++n) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto* socket = new QLocalSocket(this);
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                delete socket;
                continue;
            }
            if (onLink)
                onLink(socket);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        if (onRefused)
            onRefused(error);
        // The spare descriptor makes room to take the link and close it, so
        // its peer learns at once, and why; without it the link waits in the
        // queue, and accepting rests rather than spin on a socket that stays
        // ready.
        const bool resourceShort = error == EMFILE || error == ENFILE;
        if (resourceShort && m_spare >= 0) {
            ::close(m_spare);
            m_spare = -1;
            const int refused = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (refused >= 0) {
                // A few dozen bytes into an empty socket: the send does not wait.
                const QByteArray frame = zol::hub::EncodeFrame(
                    {{QStringLiteral("refused"),
                      QStringLiteral("zolhub cannot take another link: %1; it takes links again once others close")
                          .arg(ShortOf(error))}});
                (void)::send(refused, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
                // What the peer sent meanwhile is read first: closed unread, it
                // would make the peer's next read fail before it reads why. A
                // peer that goes on sending gets no more than a socket buffer's
                // worth of reading, so it cannot hold the hub here.
                char sink[4096];
                for (int reads = 0; reads < 64 && ::recv(refused, sink, sizeof sink, MSG_DONTWAIT) > 0; ++reads) {
                }
                ::close(refused);
            }
            reserveSpare();
            if (m_spare >= 0)
                continue;
        }
        m_notifier->setEnabled(false);
        m_rest.start();
        return;
    }
}
