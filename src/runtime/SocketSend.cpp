/*
 * Hands the bytes to send() with MSG_DONTWAIT and MSG_NOSIGNAL until all are sent or the kernel
 * stops taking them; only EINTR is retried.
 */
#include "runtime/SocketSend.h"

#include <cerrno>
#include <sys/socket.h>

namespace zol {

qint64 SendNow(int fd, QByteArrayView bytes, int& error)
{
    error = 0;
    qint64 sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A zero return counts as EAGAIN, so a short write always reports a reason.
            error = n < 0 ? errno : EAGAIN;
            break;
        }
    }
    return sent;
}

}  // namespace zol
