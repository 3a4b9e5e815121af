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
    // fd stays the socket's; Stop() must come before it is closed. What
    // waits unread is also counted in *unread, which all of a server's links
    // share (it must outlive this object); null: not counted there.
    LinkOutput(qintptr fd, qint64* unread, QObject* parent);
    ~LinkOutput() override;

    // Queues bytes to be sent when the socket has room. Dropped once the
    // sending has failed or stopped.
    void Write(QByteArray bytes);
    // Bytes that wait for the peer to read them. A block queued on several
    // links (an event to each) counts on each of them.
    qint64 Pending() const { return m_pending; }
    // The peer can no longer be written to (it hung up): nothing waits and
    // nothing more is sent.
    bool Failed() const { return m_failed; }
    // Sends nothing more; for a socket about to be closed.
    void Stop();
    // Tries to send what waits now rather than when the socket says it has
    // room: a peer that has gone is found out (Failed) and what waited for
    // it is given back at once.
    void SendNow();

    // Waiting bytes went out, or the sending failed.
    std::function<void()> onWritten;

private:
    void flush();
    void drop();
    void watch(bool on);
    void count(qint64 bytes);

    qintptr m_fd;
    qint64* m_unread;
    std::deque<QByteArray> m_queue;
    qint64 m_sentOfFirst = 0;  // of m_queue.front()
    qint64 m_pending = 0;
    bool m_failed = false;
    bool m_stopped = false;
    QSocketNotifier* m_writable = nullptr;
};
