#pragma once
// The application-server stand-in: one loopback listener per module, one
// Link per client connection. A link sends the ready reply, checks the
// session validation (a module of the SY01 flavour connects at once without
// one), then checks the sentinels and tag of every command and answers it
// from the script.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <optional>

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
};

// One line per event; header fields and lengths, never a key, a sentinel or
// a session identifier. Texts from the network are escaped.
class Log {
public:
    explicit Log(const QString& path);  // "-" for stderr, empty for none
    bool ok() const { return m_ok; }
    bool on() const { return m_on && m_ok; }
    void line(const QString& text);
    static QString escaped(const QString& text);

private:
    QFile m_file;
    bool m_ok = true;
    bool m_on = true;
};

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(StandInConfig config, Script script, Options options, Log& log);

    // Listens on 127.0.0.1 for one module; returns the port, or -1 with an error.
    int listen(const ServerEntry& entry, int port, QString& error);

    const StandInConfig& config() const { return m_config; }
    const Script& script() const { return m_script; }
    const Options& options() const { return m_options; }
    Log& log() { return m_log; }
    int nextConnectionId() { return ++m_connections; }
    LoggingSettings& loggingSettings() { return m_logging; }

private:
    StandInConfig m_config;
    Script m_script;
    Options m_options;
    Log& m_log;
    int m_connections = 0;
    LoggingSettings m_logging;
};

class Link : public QObject {
    Q_OBJECT
public:
    Link(AppServer& server, const ServerEntry& entry, QTcpSocket* socket);

private:
    enum class State { AwaitValidation, Connected, Closing };
    struct Out {
        int delayMs = 0;
        QByteArray bytes;
        bool close = false;
    };

    void onReadyRead();
    void handle(const zol::wire::Frame& f);
    void logReceived(const zol::wire::Frame& f, const zol::CommandHeader& h, bool validation);
    void validate(const zol::CommandHeader& h);
    bool sealed(const zol::wire::Frame& f, const zol::CommandHeader& h);
    QString sealFault(const zol::wire::Frame& f, const zol::CommandHeader& h,
                      const SessionSecrets& s) const;
    void answer(const zol::CommandHeader& h);
    void run(const Step& step, const zol::CommandHeader& h);
    void reply(const zol::CommandHeader& h, const QString& cmd, const QString& status, const QString& text,
               int delayMs = 0, const QString& recSize = {}, const QString& numRecs = {},
               const QString& recName = {}, const QString& transCount = {});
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
    int m_id = 0;
    qint64 m_frames = 0;      // frames received
    qint64 m_commands = 0;    // commands accepted after the handshake
    qint64 m_bytes = 0;       // message characters of those commands
    qint64 m_sent = 0;        // replies sent
    QList<Step> m_chain;      // what the next "Continue" gets
    LoadTestCount m_loadTest; // the utility task's load test on this connection
    std::deque<Out> m_out;
    QTimer m_delay;
    QTimer m_handshakeLimit;
};

}  // namespace zas
