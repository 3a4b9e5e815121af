#pragma once
// zolhub's local socket: one link per connection, frames in, replies and
// events out, the state file kept current and an optional journal.

#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

#include "protocol/HubCore.h"
#include "protocol/HubProtocol.h"

class HubServer : public QObject {
    Q_OBJECT
public:
    HubServer(zol::hub::HubCore& core, QString socketPath);
    ~HubServer() override;

    // An error text; empty once it listens.
    QString Listen();
    // Stops listening and removes the socket and the state file.
    void Close();
    // Appends every call, masked, as one JSON line; an error text or empty.
    QString OpenJournal(const QString& path);
    QString SocketPath() const { return m_socketPath; }

private:
    struct Conn {
        int client = 0;
        zol::hub::FrameReader reader;
    };
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void onDisconnected(QLocalSocket* socket);
    void writeState();

    zol::hub::HubCore& m_core;
    QString m_socketPath;
    QLocalServer m_server;
    QHash<QLocalSocket*, Conn> m_conns;
    QHash<int, QLocalSocket*> m_byClient;
    QFile m_journal;
    bool m_listening = false;
};
