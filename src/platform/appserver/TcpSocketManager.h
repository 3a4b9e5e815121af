#pragma once
// The socket manager over TCP: one QTcpSocket per connection, frames from
// the wire codec, replies and faults handed to the base class's queue.

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>

#include "protocol/WireCodec.h"
#include "platform/appserver/ZOLSocketManager.h"

namespace zol {

class TcpSocketManager : public ZOLSocketManager {
    Q_OBJECT
public:
    static constexpr int DefaultConnectTimeoutMs = 5000;

    explicit TcpSocketManager(QObject* parent = nullptr);
    ~TcpSocketManager() override;

    qint32 OpenConnection(const QString& server, const QString& port) override;
    void AddConnection(const QString& handle, const QString& server, const QString& port) override;
    void Send_To_Server(const QString& handle) override;
    void SetKeys(const QString& key1, const QString& key2) override;
    void SetSentinels(const QString& handle, const QString& beginSentinel, const QString& endSentinel) override;
    void CommandDone(bool done) override;
    void CloseConnection(const QString& handle) override;
    void Release() override;

    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    void SetMaxFrameBytes(qint64 bytes) { m_maxFrameBytes = bytes; }
    qint64 commandsDone() const { return m_commandsDone; }

private:
    struct Connection {
        qint32 handle = 0;
        QString server, port;
        QPointer<QTcpSocket> socket;
        wire::FrameReader reader;
        bool wrap = false;
        QString beginSentinel, endSentinel;
        bool open = true;               // false once the server closed it or the stream broke
        QPointer<QTimer> connectLimit;  // while the connect is under way
    };
    Connection& find(const QString& handle, const char* call);
    QString where(const Connection& c) const;
    void onConnected(qint32 handle);
    void onConnectFailed(qint32 handle, const QString& why);
    void onReadyRead(qint32 handle);
    void readFrames(Connection& c);
    void onClosed(qint32 handle, qint32 number, const QString& why);
    void fault(Connection& c, qint32 number, const QString& text);
    void dropSocket(Connection& c, bool flush);
    static qint64 writeDirect(QTcpSocket& socket, const QByteArray& frame);

    std::map<qint32, std::unique_ptr<Connection>> m_connections;
    QByteArray m_key;
    std::unique_ptr<wire::TagSigner> m_signer;  // m_key prepared once, not per frame
    bool m_haveKeys = false;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    qint64 m_maxFrameBytes = wire::DefaultMaxBodyBytes;
    qint64 m_commandsDone = 0;
};

}  // namespace zol
