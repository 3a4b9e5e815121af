#pragma once
// zolhub's local socket: one link per connection, frames in, replies and
// events out, the state file kept current and an optional journal.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <deque>

#include "LinkOutput.h"
#include "LocalListener.h"
#include "hub/HubCore.h"
#include "protocol/HubProtocol.h"
#include "runtime/LogWriter.h"

class HubServer : public QObject {
    Q_OBJECT
public:
    HubServer(zol::hub::HubCore& core, QString socketPath);
    ~HubServer() override;

    // An error text; empty once it listens. Refused while another zolhub
    // serves from the socket's folder, whose state file it keeps.
    QString Listen();
    // Stops listening and removes the socket and the state file.
    void Close();
    // Appends every call, masked, as one JSON line; an error text or empty.
    QString OpenJournal(const QString& path);
    QString SocketPath() const { return m_socketPath; }

    // What all links together may leave unread before the link that leaves
    // the most is closed; kUnreadBytes unless set (before Listen).
    void SetMaxUnread(qint64 bytes) { m_maxUnread = bytes; }

    // Bounds that keep one link that sends and never reads, or never ends
    // its frame, from taking the hub's memory or the other links' turn.
    static constexpr qint64 kOutputPauseBytes = 1LL << 20;  // unsent: stop reading the link
    static constexpr qint64 kOutputCloseBytes = 64LL << 20; // unsent: close the link
    static constexpr qint64 kUnreadBytes = 256LL << 20;     // unsent on all links together
    static constexpr qint64 kPendingBytes = 128LL << 20;    // all unfinished frames together
    static constexpr qint64 kSmallFrameBytes = 64 * 1024;   // never refused for that bound
    static constexpr qint64 kReadChunkBytes = 64 * 1024;    // read per link per pass
    static constexpr int kFramesPerPass = 32;
    static constexpr int kFrameTimeoutMs = 60000;           // an unfinished frame
    // Links refused for want of file descriptors are said at most this often.
    static constexpr int kRefusalNoticeMs = 60000;

private:
    struct Conn {
        int client = 0;
        zol::hub::FrameReader reader;
        std::deque<QJsonObject> frames;  // read, not yet answered
        bool paused = false;
        bool queued = false;
        bool closing = false;
        bool sendsNoMore = false;  // the peer hung up, or shut its sending
        qint64 reserved = 0;
        QTimer* frameLimit = nullptr;
        LinkOutput* output = nullptr;  // replies and events; a child of the socket
    };
    void onNewLink(QLocalSocket* socket);
    void onRefused(int error);
    void pump(QLocalSocket* socket);
    void queuePump(QLocalSocket* socket, Conn& c);
    void onWritten(QLocalSocket* socket);
    // Sends a frame, or closes the link (later, from the event loop) when
    // what it leaves unread passes the bound; closes the link that leaves
    // the most when all links together pass theirs.
    void send(QLocalSocket* socket, const QByteArray& frame);
    // The events of a call, each encoded once however many links it goes to.
    void sendEvents(const QList<zol::hub::HubCore::Outgoing>& events);
    // Gives back at once what links whose peers have gone still hold, before
    // a bound is judged: their unread output, and the room kept for the
    // unfinished frame of a peer that sends no more (what can still come of
    // it is in the system's buffer already).
    void giveBackEnded();
    // Closes the link that leaves the most unread, and the next, while all
    // links together leave more than the bound.
    void boundUnread();
    void closeLink(QLocalSocket* socket, const QString& why);
    void onDisconnected(QLocalSocket* socket);
    QString writeState();

    zol::hub::HubCore& m_core;
    QString m_socketPath;
    // Before the listener, whose links' outputs count in it until they go.
    qint64 m_unread = 0;  // bytes waiting unread on all links
    qint64 m_maxUnread = kUnreadBytes;
    LocalListener m_listener;
    int m_folderLock = -1;  // held while listening
    QHash<QLocalSocket*, Conn> m_conns;
    QHash<int, QLocalSocket*> m_byClient;
    zol::LogWriter m_journal;  // a FIFO's reader that stalls holds no call up
    bool m_listening = false;
    qint64 m_pending = 0;  // bytes reserved by the links' unfinished frames
    qint64 m_refused = 0;  // links refused since that was last said
    QElapsedTimer m_refusalSaid;
};
