#pragma once
// A socket manager without a network, for tests of its owners: it records
// every call and delivers the replies a test hands it, as the real one
// does, through the event loop and one at a time.

#include <QList>
#include <QMap>

#include "platform/appserver/ZOLSocketManager.h"

namespace zol {

class FakeSocketManager : public ZOLSocketManager {
    Q_OBJECT
public:
    struct Sent {
        QString handle;
        CommandHeader header;  // the properties as they stood at the send
    };

    qint32 OpenConnection(const QString& server, const QString& port) override;
    void AddConnection(const QString& handle, const QString& server, const QString& port) override;
    void Send_To_Server(const QString& handle) override;
    void SetKeys(const QString& key1, const QString& key2) override;
    void SetSentinels(const QString& handle, const QString& beginSentinel, const QString& endSentinel) override;
    void CommandDone(bool done) override;
    void CloseConnection(const QString& handle) override;

    // Queues a reply or a fault of a connection for delivery through the
    // event loop; CloseConnection drops the ones of its handle.
    void deliver(const udtMessageHeader& mh, const QString& text, qint32 handle = 1)
    {
        queueReply(handle, mh, text);
    }
    void deliverError(qint32 number, const QString& text, qint32 handle = 1) { queueError(handle, number, text); }

    // What the owner did. A call listed in failNext raises once, with the
    // given error, before doing anything.
    QStringList calls;  // "OpenConnection 127.0.0.1 29432", "Send_To_Server 1", ...
    QList<Sent> sent;
    QString key1, key2, beginSentinel, endSentinel;
    int commandsDone = 0;
    qint32 nextHandle = 1;
    QMap<QString, vb::AppError> failNext;  // by call name

private:
    void record(const QString& call, const QStringList& args);
};

}  // namespace zol
