#pragma once
// What zolhub sends on one link, written to the link's descriptor by zolhub
// itself rather than through QLocalSocket. Qt closes a socket whose write
// fails, and with it drops what the peer sent before it hung up and the hub
// has not read yet: calls that are to take effect all the same. Here a
// failed write only ends the sending; the link ends when its reading does.

#include <QByteArray>
#include <QObject>
#include <deque>
#include <functional>

class QSocketNotifier;

class LinkOutput : public QObject {
public:
    // fd stays the socket's; Stop() must come before it is closed.
    LinkOutput(qintptr fd, QObject* parent);

    // Queues bytes to be sent when the socket has room. Dropped once the
    // sending has failed or stopped.
    void Write(QByteArray bytes);
    // Bytes that wait for the peer to read them.
    qint64 Pending() const { return m_pending; }
    // The peer can no longer be written to (it hung up): nothing waits and
    // nothing more is sent.
    bool Failed() const { return m_failed; }
    // Sends nothing more; for a socket about to be closed.
    void Stop();

    // Waiting bytes went out, or the sending failed.
    std::function<void()> onWritten;

private:
    void flush();
    void drop();
    void watch(bool on);

    qintptr m_fd;
    std::deque<QByteArray> m_queue;
    qint64 m_sentOfFirst = 0;  // of m_queue.front()
    qint64 m_pending = 0;
    bool m_failed = false;
    bool m_stopped = false;
    QSocketNotifier* m_writable = nullptr;
};
