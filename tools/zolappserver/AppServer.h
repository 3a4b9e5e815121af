#pragma once
// The application-server stand-in: one loopback listener per module, one
// Link per client connection. A link sends the ready reply, checks the
// session validation (a module of the SY01 flavour connects at once without
// one), then checks the sentinels and tag of every command and answers it
// from the script.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "Listener.h"
#include "Log.h"
#include "Script.h"
#include "StandInConfig.h"
#include "UtilityTask.h"
#include "protocol/WireCodec.h"

namespace zas {

struct Options {
    QString version = QStringLiteral("0201");       // the ready reply's first 4 characters
    QString versionText = QStringLiteral("2.01.00"); // columns 11-17 of the information block
    qint64 maxFrameBytes = zol::wire::DefaultMaxBodyBytes;
    int handshakeTimeoutMs = 60000;
    QString statePath;

    // Bounds that keep one careless or hostile client from taking the
    // server's memory, its time or the other clients' turn.
    int idleTimeoutMs = 900000;        // nothing read and nothing taken by the client
    int frameTimeoutMs = 60000;        // an unfinished frame
    int writeTimeoutMs = 60000;        // replies waiting that the client does not take
    qint64 outputPauseBytes = 1LL << 20;  // unsent replies above this: stop reading the link
    qint64 outputCloseBytes = 64LL << 20; // unsent replies above this: close the link
    qint64 pendingBytes = 256LL << 20;    // all unfinished frames of all links together
    qint64 unsentBytes = 32LL << 20;      // all unsent replies of all links together
    qint64 sendBufferBytes = 128 * 1024;  // the kernel's send buffer of a link
    int framesPerPass = 32;            // frames of one link answered per event-loop pass
    qint64 readChunkBytes = 256 * 1024;   // bytes of one link read per event-loop pass
};

// Below this size an unfinished frame is never refused for the shared bound:
// one read chunk of small frames costs little, and a console must get in.
inline constexpr qint64 kSmallFrameBytes = 64 * 1024;
// Likewise a link's unsent replies below this size are never held back for
// the shared bound: a client that takes its replies is always served.
inline constexpr qint64 kSmallOutputBytes = 16 * 1024;
// Replies of a receive test made in one pass of the event loop, at most.
inline constexpr int kStreamRepliesPerPass = 64;

class Link;

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(StandInConfig config, Script script, Options options, Log& log);
    ~AppServer() override;

    // Listens on 127.0.0.1 for one module; returns the port, or -1 with an error.
    int listen(const ServerEntry& entry, int port, QString& error);

    const StandInConfig& config() const { return m_config; }
    const Script& script() const { return m_script; }
    const Options& options() const { return m_options; }
    Log& log() { return m_log; }
    int nextConnectionId() { return ++m_connections; }
    LoggingSettings& loggingSettings() { return m_logging; }

    // The configured sessions with their generated values from the hub
    // state; a state file that cannot be used is said once, and again only
    // when what is wrong with it changes.
    QList<SessionSecrets> sessions();

    // A fault of the server itself, not of one link: in the log and, when
    // the log is elsewhere, on stderr.
    void notice(const QString& text);

    // Bytes reserved by the unfinished frames of every link, and the replies
    // of every link not yet taken by the kernel; shared so that a link can
    // give its part back whatever is destroyed first.
    struct Budget {
        qint64 held = 0;
        qint64 unsent = 0;
        qint64 unsentHigh = 0;  // the most since memory was last given back
    };
    const std::shared_ptr<Budget>& budget() const { return m_budget; }

    // Stops listening and closes every link (for an orderly stop).
    void stop(const QString& why);

    // Every live link, for the sweep of their limits.
    void enlist(Link* link);
    void delist(Link* link);

private:
    void sweep();
    void giveBackMemory();
    void acceptOn(Listener* listener);
    void resumeAccepting();

    StandInConfig m_config;
    Script m_script;
    Options m_options;
    Log& m_log;
    int m_connections = 0;
    std::shared_ptr<Budget> m_budget = std::make_shared<Budget>();
    LoggingSettings m_logging;
    // One timer for the limits of all links: with a thousand links, a timer
    // per link and limit, restarted on every read and write, made Qt's timer
    // list the biggest cost of a request.
    QTimer m_sweep;
    std::vector<Link*> m_links;
    int m_closedSinceGiveBack = 0;  // links gone since memory was last handed back
    QString m_stateProblem;         // the last one said; empty while the state is usable
    // A listener that cannot accept (no descriptor left) rests and is tried
    // again every interval, and whenever a link has gone.
    QTimer m_resume;
    // The listeners whose accept failed and that have not taken every client
    // waiting since.
    std::vector<Listener*> m_short;
    bool m_acceptFailing = false;  // said, and not yet over
    // Held back for reading the hub state, given up for each read.
    int m_spare = -1;
};

class Link : public QObject {
    Q_OBJECT
public:
    Link(AppServer& server, const ServerEntry& entry, QTcpSocket* socket);
    ~Link() override;

    // Closes at once, with a line in the log.
    void abortLink(const QString& why);

    // Runs the limits that have passed by now (a steady-clock time in ms).
    void checkLimits(qint64 now);

    static qint64 clockMs();

private:
    friend class AppServer;
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    enum Limit { Handshake, Idle, Frame, Write, LimitCount };

    void arm(Limit which, int ms) { m_deadline[which] = clockMs() + ms; }
    void disarm(Limit which) { m_deadline[which] = kNever; }
    bool armed(Limit which) const { return m_deadline[which] != kNever; }
    void expire(Limit which);

    enum class State { AwaitValidation, Connected, Closing };
    struct Out {
        int delayMs = 0;
        QByteArray bytes;
        bool close = false;
    };

    // A receive test under way: its replies are made as the client takes
    // them, not all at once.
    struct Stream {
        zol::CommandHeader h;
        ReceiveTest test;
        qint64 made = 0;   // status-02 replies made so far
        qint64 bytes = 0;  // frame bytes made so far
        bool closeAfter = false;
        int closeDelayMs = 0;
    };
    // Stress replies in a row, logged as one line when the row ends.
    struct StressRun {
        qint64 replies = 0;
        qint64 bytes = 0;
    };

    void pump();
    void queueOnce(bool& queued, void (Link::*call)());
    void queuePump();
    // True while the link's unsent replies pass `limit`, or pass the small
    // size while all links' together pass the server's bound.
    bool outputFull(qint64 limit) const;
    void countUnsent();
    void produce();
    void queueProduce();
    void endStream(bool done);
    void endStressRun();
    bool reserve();
    void release();
    void onBytesWritten();
    qint64 pendingOutput() const;
    void handle(const zol::wire::Frame& f);
    void logReceived(const zol::wire::Frame& f, const zol::CommandHeader& h, bool validation);
    void validate(const zol::CommandHeader& h);
    bool sealed(const zol::wire::Frame& f, const zol::CommandHeader& h);
    QString sealFault(const zol::wire::Frame& f, const zol::CommandHeader& h,
                      const SessionSecrets& s, const zol::wire::TagSigner* signer = nullptr) const;
    void answer(const zol::CommandHeader& h);
    void run(const Step& step, const zol::CommandHeader& h);
    void reply(const zol::CommandHeader& h, const QString& cmd, const QString& status, const QString& text,
               int delayMs = 0, const QString& recSize = {}, const QString& numRecs = {},
               const QString& recName = {}, const QString& transCount = {});
    bool canSend() const;
    QByteArray encodeReply(const zol::CommandHeader& h, const QString& cmd, const QString& status, const QString& text,
                           const QString& recSize = {}, const QString& numRecs = {}, const QString& recName = {},
                           const QString& transCount = {});
    void queueReply(const QByteArray& bytes, int delayMs);
    void closeAfterSending(int delayMs = 0);
    void flushOut();
    void say(const QString& what);
    QString readyText() const;

    AppServer& m_server;
    ServerEntry m_entry;
    QPointer<QTcpSocket> m_socket;
    zol::wire::FrameReader m_reader;
    State m_state = State::AwaitValidation;
    std::optional<SessionSecrets> m_session;
    std::unique_ptr<zol::wire::TagSigner> m_signer;  // the bound session's key, prepared once
    int m_id = 0;
    qint64 m_frames = 0;      // frames received
    qint64 m_commands = 0;    // commands accepted after the handshake
    qint64 m_bytes = 0;       // message characters of those commands
    qint64 m_sent = 0;        // replies sent
    QList<Step> m_chain;      // what the next "Continue" gets
    LoadTestCount m_loadTest; // the utility task's load test on this connection
    std::deque<Out> m_out;
    qint64 m_outBytes = 0;    // bytes in m_out, not yet handed to the socket
    bool m_paused = false;    // reading stopped until the client takes its replies
    bool m_pumpQueued = false;
    bool m_produceQueued = false;
    std::optional<Stream> m_stream;
    StressRun m_stressRun;
    qint64 m_unsentCounted = 0;  // this link's part of the server's unsent bytes
    qint64 m_reserved = 0;    // this link's part of the server's budget
    std::shared_ptr<AppServer::Budget> m_budget;
    QTimer m_delay;
    // When each limit runs out; kNever while it does not run.
    qint64 m_deadline[LimitCount] = {kNever, kNever, kNever, kNever};
    std::size_t m_slot = 0;  // the link's place in the server's list
};

}  // namespace zas
