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

struct StandInConfig {
    QList<SessionSecrets> sessions;  // as configured; "generate" left in place
    QList<ServerEntry> servers;

    // Empty error text on success.
    static StandInConfig Load(const QString& path, QString& error);

    // The sessions with every "generate" replaced from the state file; a
    // session whose values cannot be found there is not known.
    QList<SessionSecrets> resolved(const QString& statePath) const;
};

// state.json beside the session server's socket: $ZOLHUB_SOCKET, else
// $XDG_RUNTIME_DIR/zolhub/hub.sock, else /tmp/zolhub-<uid>/hub.sock.
QString DefaultStatePath();

}  // namespace zas
