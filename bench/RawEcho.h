#pragma once
// The raw baseline's server, shared by the benchmarks: a minimal ping-pong
// over plain QTcpSocket. Each request is [u32 length][u32 reply length]
// [payload]; the answer is [u32 reply length][reply length bytes]. It prints
// "LISTENING ECHO <port>" and serves until it is killed.

#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <cstdio>
#include <memory>

#include "runtime/ResourceLimits.h"

namespace zolbench {

// The raw side's frames: [u32 length][u32 reply length][payload] out,
// [u32 length][payload] back.

// A request of `bytes` in all that asks for `replyBytes` in all back.
inline QByteArray RawRequest(int bytes, int replyBytes)
{
    QByteArray out(bytes, 'c');
    qToBigEndian(quint32(bytes - 4), out.data());
    qToBigEndian(quint32(replyBytes - 4), out.data() + 4);
    return out;
}

// Removes the whole replies at the front of `buf`; answers how many.
inline int TakeReplies(QByteArray& buf)
{
    int taken = 0;
    while (buf.size() >= 4) {
        const quint32 len = qFromBigEndian<quint32>(buf.constData());
        if (buf.size() < 4 + qsizetype(len))
            break;
        buf.remove(0, 4 + len);
        ++taken;
    }
    return taken;
}

// The echo peer runs the same event dispatcher as zolappserver, so that the
// two servers differ only in what they do with a frame. Called before the
// application object exists.
inline void UseServerDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

inline int RunEchoServer()
{
    zol::RaiseOpenFileLimit();
    QTcpServer server;
    server.setListenBacklogSize(1024);
    server.setMaxPendingConnections(1024);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            auto buf = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, buf] {
                buf->append(s->readAll());
                while (buf->size() >= 8) {
                    const quint32 len = qFromBigEndian<quint32>(buf->constData());
                    if (buf->size() < 4 + qsizetype(len))
                        break;
                    const quint32 replyLen = qFromBigEndian<quint32>(buf->constData() + 4);
                    buf->remove(0, 4 + len);
                    QByteArray out(4 + replyLen, 'r');
                    qToBigEndian(replyLen, out.data());
                    s->write(out);
                    s->flush();  // out now, as the socket manager does
                }
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    std::printf("LISTENING ECHO %d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace zolbench
