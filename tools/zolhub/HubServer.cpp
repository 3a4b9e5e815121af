#include "HubServer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

#include "protocol/HubPaths.h"

using zol::hub::EncodeFrame;
using zol::hub::HubCore;
using zol::hub::ProtocolError;

namespace {
void warn(const QString& text)
{
    QTextStream(stderr) << "zolhub: " << text << Qt::endl;
}
}  // namespace

HubServer::HubServer(HubCore& core, QString socketPath) : m_core(core), m_socketPath(std::move(socketPath))
{
    connect(&m_server, &QLocalServer::newConnection, this, &HubServer::onNewConnection);
    m_core.journal = [this](const QJsonObject& call) {
        if (!m_journal.isOpen())
            return;
        QJsonObject line = call;
        line.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        m_journal.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        m_journal.flush();
    };
}

HubServer::~HubServer()
{
    Close();
}

QString HubServer::Listen()
{
    const QString unfit = zol::hub::PrepareSocketFolder(m_socketPath);
    if (!unfit.isEmpty())
        return unfit;
    if (QFile::exists(m_socketPath)) {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000))
            return QStringLiteral("zolhub is already running at %1").arg(m_socketPath);
        QLocalServer::removeServer(m_socketPath);  // left over from a zolhub that died
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath))
        return QStringLiteral("cannot listen at %1: %2").arg(m_socketPath, m_server.errorString());
    m_listening = true;
    writeState();
    return {};
}

void HubServer::Close()
{
    if (!m_listening)
        return;
    m_listening = false;
    m_server.close();
    QFile::remove(m_socketPath);
    QFile::remove(zol::hub::StateFilePath(m_socketPath));
}

QString HubServer::OpenJournal(const QString& path)
{
    m_journal.setFileName(path);
    if (!m_journal.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("cannot open the journal %1: %2").arg(path, m_journal.errorString());
    return {};
}

void HubServer::onNewConnection()
{
    while (QLocalSocket* s = m_server.nextPendingConnection()) {
        Conn c;
        c.client = m_core.Connect();
        m_byClient.insert(c.client, s);
        m_conns.insert(s, std::move(c));
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { onDisconnected(s); });
        if (s->bytesAvailable() > 0)
            onReadyRead(s);
    }
}

void HubServer::onReadyRead(QLocalSocket* s)
{
    auto it = m_conns.find(s);
    if (it == m_conns.end())
        return;
    const int client = it->client;
    try {
        for (const QJsonObject& frame : it->reader.Feed(s->readAll())) {
            const HubCore::Result r = m_core.Handle(client, frame);
            s->write(EncodeFrame(r.reply));
            for (const HubCore::Outgoing& e : r.events)
                if (QLocalSocket* target = m_byClient.value(e.client))
                    target->write(EncodeFrame(e.frame));
            if (m_core.TakeStateChanged())
                writeState();
        }
    } catch (const ProtocolError& e) {
        warn(QStringLiteral("closed link %1: %2").arg(client).arg(e.text()));
        s->abort();
    }
}

void HubServer::onDisconnected(QLocalSocket* s)
{
    const auto it = m_conns.find(s);
    if (it == m_conns.end())
        return;
    m_core.Disconnect(it->client);
    m_byClient.remove(it->client);
    m_conns.erase(it);
    s->deleteLater();
}

void HubServer::writeState()
{
    // Keys and sentinels: readable by this user only, in a folder that is
    // closed to everyone else.
    QSaveFile f(zol::hub::StateFilePath(m_socketPath));
    const QByteArray body = QJsonDocument(m_core.StateJson()).toJson();
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(body) != body.size() || !f.commit())
        warn(QStringLiteral("cannot write the state file %1: %2").arg(f.fileName(), f.errorString()));
}
