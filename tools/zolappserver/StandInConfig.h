#pragma once
// What the application-server stand-in takes from the configuration file it
// shares with the session-server stand-in: the sessions (identifier, keys,
// sentinels) and the servers it answers for. Keys and sentinels that say
// "generate" were drawn by the session server and are read from its state
// file each time a session validates, so either program may start first.

#include <QList>
#include <QString>

namespace zas {

struct SessionSecrets {
    QString id;
    QString key1, key2, beginSentinel, endSentinel;
    bool known = false;  // all four are available
};

struct ServerEntry {
    QString name;  // module, e.g. GL01
    QString app, module, address;
    int port = 0;
};

// The most each file is read up to: a configuration with its master files;
// a script, whose replies may each be as large as the largest frame (64 MiB
// by default); and zolhub's state, which holds a few hundred bytes per
// session.
inline constexpr qint64 kMaxConfigBytes = 16LL << 20;
inline constexpr qint64 kMaxScriptBytes = 256LL << 20;
inline constexpr qint64 kMaxStateBytes = 1LL << 20;

struct StandInConfig {
    QList<SessionSecrets> sessions;  // as configured; "generate" left in place
    QList<ServerEntry> servers;

    // Empty error text on success.
    static StandInConfig Load(const QString& path, QString& error);

    // The sessions with every "generate" replaced from the state file; a
    // session whose values cannot be found there is not known. When the
    // state was needed and could not be read, stateProblem says why.
    QList<SessionSecrets> resolved(const QString& statePath, QString* stateProblem = nullptr) const;
};

// state.json beside the session server's socket: $ZOLHUB_SOCKET, else
// $XDG_RUNTIME_DIR/zolhub/hub.sock, else /tmp/zolhub-<uid>/hub.sock.
QString DefaultStatePath();

}  // namespace zas
