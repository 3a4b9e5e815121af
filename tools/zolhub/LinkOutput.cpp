#include "LinkOutput.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {
constexpr int kPiecesPerSend = 64;
}  // namespace

LinkOutput::LinkOutput(qintptr fd, qint64* unread, QObject* parent) : QObject(parent), m_fd(fd), m_unread(unread) {}

LinkOutput::~LinkOutput()
{
    count(-m_pending);
}

void LinkOutput::count(qint64 bytes)
{
    m_pending += bytes;
    if (m_unread)
        *m_unread += bytes;
}

void LinkOutput::Write(QByteArray bytes)
{
    if (m_failed || m_stopped || bytes.isEmpty())
        return;
    count(bytes.size());
    m_queue.push_back(std::move(bytes));
    // Sent once the socket has room, from the event loop: what one pass
    // of the hub sends (a reply and the events of its call) goes out
    // together.
    watch(true);
}

void LinkOutput::Stop()
{
    m_stopped = true;
    drop();
}

void LinkOutput::SendNow()
{
    if (!m_queue.empty())
        flush();
}

void LinkOutput::flush()
{
    while (!m_queue.empty()) {
        iovec pieces[kPiecesPerSend];
        int n = 0;
        for (auto it = m_queue.begin(); it != m_queue.end() && n < kPiecesPerSend; ++it, ++n) {
            const qint64 skip = n == 0 ? m_sentOfFirst : 0;
            pieces[n].iov_base = const_cast<char*>(it->constData() + skip);
            pieces[n].iov_len = size_t(it->size() - skip);
        }
        msghdr msg{};
        msg.msg_iov = pieces;
        msg.msg_iovlen = size_t(n);
        ssize_t sent = ::sendmsg(int(m_fd), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                watch(true);
                return;
            }
            // The peer is gone (EPIPE, ECONNRESET): what it sent before is
            // still to be read, and the link stays open for that.
            m_failed = true;
            drop();
            return;
        }
        count(-sent);
        while (sent > 0) {
            const qint64 left = m_queue.front().size() - m_sentOfFirst;
            if (sent < left) {
                m_sentOfFirst += sent;
                break;
            }
            sent -= left;
            m_queue.pop_front();
            m_sentOfFirst = 0;
        }
    }
    watch(false);
}

void LinkOutput::drop()
{
    m_queue.clear();
    m_sentOfFirst = 0;
    count(-m_pending);
    if (m_writable) {
        // Later: this may run inside the notifier's own signal.
        m_writable->setEnabled(false);
        m_writable->deleteLater();
        m_writable = nullptr;
    }
}

void LinkOutput::watch(bool on)
{
    if (!m_writable) {
        if (!on)
            return;
        m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_writable, &QSocketNotifier::activated, this, [this] {
            flush();
            if (onWritten)
                onWritten();
        });
    }
    m_writable->setEnabled(on);
}
