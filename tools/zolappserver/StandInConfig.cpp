#include "StandInConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace zas {

namespace {

const QString kGenerate = QStringLiteral("generate");
const char* const kSecretNames[] = {"strKeyString1", "strKeyString2", "strBeginSentinel", "strEndSentinel"};

constexpr QString SessionSecrets::* kSecretMembers[] = {&SessionSecrets::key1, &SessionSecrets::key2,
                                                        &SessionSecrets::beginSentinel, &SessionSecrets::endSentinel};

bool readJson(const QString& path, QJsonDocument& doc, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 is not valid JSON (offset %2: %3)").arg(path).arg(pe.offset).arg(pe.errorString());
        return false;
    }
    return true;
}

// The session server's state: {"sessions": [{"strSessionID": ..., keys and
// sentinels}]}; an object keyed by session identifier is taken as well.
QList<QJsonObject> stateSessions(const QJsonDocument& doc)
{
    QList<QJsonObject> out;
    QJsonArray list;
    if (doc.isArray())
        list = doc.array();
    else if (doc.object().value(QStringLiteral("sessions")).isArray())
        list = doc.object().value(QStringLiteral("sessions")).toArray();
    else if (doc.object().value(QStringLiteral("sessions")).isObject() || doc.isObject()) {
        const QJsonObject map = doc.object().value(QStringLiteral("sessions")).isObject()
                                    ? doc.object().value(QStringLiteral("sessions")).toObject()
                                    : doc.object();
        for (auto it = map.begin(); it != map.end(); ++it) {
            QJsonObject o = it.value().toObject();
            if (!o.contains(QStringLiteral("strSessionID")))
                o.insert(QStringLiteral("strSessionID"), it.key());
            out.append(o);
        }
        return out;
    }
    for (const auto& v : list)
        out.append(v.toObject());
    return out;
}

}  // namespace

StandInConfig StandInConfig::Load(const QString& path, QString& error)
{
    StandInConfig c;
    QJsonDocument doc;
    if (!readJson(path, doc, error))
        return c;
    const QJsonObject root = doc.object();
    const QJsonArray sessions = root.value(QStringLiteral("sessions")).toArray();
    for (int i = 0; i < sessions.size(); ++i) {
        const QJsonObject o = sessions[i].toObject();
        SessionSecrets s;
        s.id = o.value(QStringLiteral("strSessionID")).toString();
        if (s.id.trimmed().isEmpty()) {
            error = QStringLiteral("%1: session %2 has no strSessionID").arg(path).arg(i + 1);
            return c;
        }
        for (int k = 0; k < 4; ++k)
            s.*kSecretMembers[k] = o.value(QLatin1String(kSecretNames[k])).toString();
        c.sessions.append(s);
    }
    const QJsonArray servers = root.value(QStringLiteral("servers")).toArray();
    for (int i = 0; i < servers.size(); ++i) {
        const QJsonObject o = servers[i].toObject();
        ServerEntry e;
        e.name = o.value(QStringLiteral("name")).toString();
        e.app = o.value(QStringLiteral("app")).toString();
        e.module = o.value(QStringLiteral("module")).toString();
        e.address = o.value(QStringLiteral("address")).toString();
        e.port = o.value(QStringLiteral("port")).toInt(-1);
        if (e.name.isEmpty() || e.port < 0 || e.port > 65535) {
            error = QStringLiteral("%1: server %2 needs a name and a port from 0 to 65535").arg(path).arg(i + 1);
            return c;
        }
        c.servers.append(e);
    }
    if (c.servers.isEmpty())
        error = QStringLiteral("%1 names no servers").arg(path);
    return c;
}

QList<SessionSecrets> StandInConfig::resolved(const QString& statePath) const
{
    bool needState = false;
    for (const SessionSecrets& s : sessions)
        for (int k = 0; k < 4; ++k)
            needState = needState || s.*kSecretMembers[k] == kGenerate;
    QList<QJsonObject> state;
    if (needState) {
        QJsonDocument doc;
        QString ignored;
        if (readJson(statePath, doc, ignored))
            state = stateSessions(doc);
    }
    QList<SessionSecrets> out;
    for (SessionSecrets s : sessions) {
        s.known = true;
        const QJsonObject* st = nullptr;
        for (const QJsonObject& o : state)
            if (o.value(QStringLiteral("strSessionID")).toString().trimmed() == s.id.trimmed())
                st = &o;
        for (int k = 0; k < 4; ++k) {
            QString* v = &(s.*kSecretMembers[k]);
            if (*v != kGenerate)
                continue;
            const QJsonValue from = st ? st->value(QLatin1String(kSecretNames[k])) : QJsonValue();
            if (from.isString() && from.toString() != kGenerate)
                *v = from.toString();
            else
                s.known = false;
        }
        out.append(s);
    }
    return out;
}

QString DefaultStatePath()
{
    QString socket = qEnvironmentVariable("ZOLHUB_SOCKET");
    if (socket.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        socket = runtime.isEmpty() ? QStringLiteral("/tmp/zolhub-%1/hub.sock").arg(::getuid())
                                   : runtime + QStringLiteral("/zolhub/hub.sock");
    }
    return QDir(QFileInfo(socket).absolutePath()).filePath(QStringLiteral("state.json"));
}

}  // namespace zas
