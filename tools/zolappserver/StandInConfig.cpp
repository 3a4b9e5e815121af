/*
 * Reads the configuration shared with the session server and fills in secrets that server
 * generated. Load() takes sessions and servers from the configuration JSON, refusing missing
 * names, bad ports and repeats. resolved() later replaces each "generate" value with the same
 * session's value from the state file, read through readJson() and shaped by stateSessions(). The
 * four secret fields are walked as two parallel tables, one of JSON names and one of member
 * pointers. DefaultStatePath() places the state file beside the session server's socket.
 */
#include "StandInConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

#include "protocol/ModuleNames.h"
#include "runtime/FileRead.h"

namespace zas {

namespace {

const QString kGenerate = QStringLiteral("generate");
// Same order as kSecretMembers: entry k here is the JSON key for member k there.
const char* const kSecretNames[] = {"strKeyString1", "strKeyString2", "strBeginSentinel", "strEndSentinel"};

constexpr QString SessionSecrets::* kSecretMembers[] = {&SessionSecrets::key1, &SessionSecrets::key2,
                                                        &SessionSecrets::beginSentinel, &SessionSecrets::endSentinel};

// Empty when the file was read and parsed, else the reason, for the caller
// to put beside what the file is and its name.
QString readJson(const QString& path, qint64 maxBytes, QJsonDocument& doc)
{
    QByteArray bytes;
    // ReadWholeFile's reason, including a file over maxBytes, is passed on as it is.
    if (QString why = zol::ReadWholeFile(path, maxBytes, bytes); !why.isEmpty())
        return why;
    QJsonParseError pe;
    doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError)
        return QStringLiteral("it is not valid JSON (offset %1: %2)").arg(pe.offset).arg(pe.errorString());
    return {};
}

// The session server's state as zolhub writes it, {"sessions":
// [{"strSessionID": ..., keys and sentinels}]}; an object keyed by session
// identifier, in place of the list or as the whole file, is taken as well.
// Empty when the file has that shape, else what is wrong with it, for the
// caller to put beside the file's name; out is filled only then.
QString stateSessions(const QJsonDocument& doc, QList<QJsonObject>& out)
{
    if (!doc.isObject())
        return QStringLiteral("it is not a JSON object");
    const QJsonValue sessions = doc.object().value(QStringLiteral("sessions"));
    // A missing sessions key is allowed and makes the whole document the map; any other value that
    // is neither a list nor an object is refused.
    if (!sessions.isUndefined() && !sessions.isArray() && !sessions.isObject())
        return QStringLiteral("its \"sessions\" is neither a list nor an object");
    QList<QJsonObject> found;
    if (sessions.isArray()) {
        const QJsonArray list = sessions.toArray();
        for (const QJsonValue& v : list) {
            if (!v.isObject())
                return QStringLiteral("its session %1 is not an object").arg(found.size() + 1);
            found.append(v.toObject());
        }
    } else {
        const QJsonObject map = sessions.isObject() ? sessions.toObject() : doc.object();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isObject())
                return QStringLiteral("its session %1 is not an object").arg(found.size() + 1);
            QJsonObject o = it.value().toObject();
            // An entry's own strSessionID wins over its map key.
            if (!o.contains(QStringLiteral("strSessionID")))
                o.insert(QStringLiteral("strSessionID"), it.key());
            found.append(o);
        }
    }
    // out is assigned only after every entry passed, so a bad file leaves it as it was.
    out = std::move(found);
    return {};
}

}  // namespace

StandInConfig StandInConfig::Load(const QString& path, QString& error)
{
    StandInConfig c;
    QJsonDocument doc;
    if (const QString why = readJson(path, kMaxConfigBytes, doc); !why.isEmpty()) {
        error = QStringLiteral("cannot read the configuration %1: %2").arg(path, why);
        return c;
    }
    // A document that is not an object gives an empty root, hence no sessions and no servers, and
    // ends in the names-no-servers error.
    const QJsonObject root = doc.object();
    const QJsonArray sessions = root.value(QStringLiteral("sessions")).toArray();
    for (int i = 0; i < sessions.size(); ++i) {
        const QJsonObject o = sessions[i].toObject();
        SessionSecrets s;
        s.id = o.value(QStringLiteral("strSessionID")).toString();
        // A blank or whitespace-only id is refused. The secrets are not checked, and missing ones
        // read as empty strings.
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
        // -1 when port is missing or not a number, which the range check refuses; 0 passes.
        e.port = o.value(QStringLiteral("port")).toInt(-1);
        if (e.name.trimmed().isEmpty() || e.port < 0 || e.port > 65535) {
            error = QStringLiteral("%1: server %2 needs a name and a port from 0 to 65535").arg(path).arg(i + 1);
            return c;
        }
        // A name served twice, or a port taken twice, would be a listener
        // that fails with "address in use" or a module answered by two.
        for (int j = 0; j < c.servers.size(); ++j) {
            const ServerEntry& other = c.servers[j];
            if (zol::hub::SameModuleName(other.name, e.name)) {
                error =
                    path + QStringLiteral(": ") +
                    zol::hub::RepeatedModuleText(j + 1, i + 1, QStringLiteral("are both named"), other.name, e.name);
                return c;
            }
            // Port 0 asks for any free port, so several servers may share it.
            if (e.port != 0 && other.port == e.port) {
                error = QStringLiteral("%1: servers %2 (%3) and %4 (%5) both have port %6")
                            .arg(path).arg(j + 1).arg(other.name).arg(i + 1).arg(e.name).arg(e.port);
                return c;
            }
        }
        c.servers.append(e);
    }
    // Sets error but still returns what was read.
    if (c.servers.isEmpty())
        error = QStringLiteral("%1 names no servers").arg(path);
    return c;
}

QList<SessionSecrets> StandInConfig::resolved(const QString& statePath, QString* stateProblem) const
{
    // The state file is read only when some session names "generate"; otherwise it is never
    // opened, and no problem with it is reported.
    bool needState = false;
    for (const SessionSecrets& s : sessions)
        for (int k = 0; k < 4; ++k)
            needState = needState || s.*kSecretMembers[k] == kGenerate;
    QList<QJsonObject> state;
    if (needState) {
        QJsonDocument doc;
        QString why = readJson(statePath, kMaxStateBytes, doc);
        if (why.isEmpty())
            why = stateSessions(doc, state);
        // A state problem is reported but not fatal: state stays empty, and every "generate" value
        // is left unresolved.
        if (!why.isEmpty() && stateProblem)
            *stateProblem = why;
    }
    QList<SessionSecrets> out;
    // Each session is a copy, so the configured values, "generate" included, stay in place for the
    // next call.
    for (SessionSecrets s : sessions) {
        s.known = true;
        const QJsonObject* st = nullptr;
        // Ids are compared trimmed. The loop does not stop at a match, so if the state holds an id
        // twice, the last entry wins.
        for (const QJsonObject& o : state)
            if (o.value(QStringLiteral("strSessionID")).toString().trimmed() == s.id.trimmed())
                st = &o;
        for (int k = 0; k < 4; ++k) {
            QString* v = &(s.*kSecretMembers[k]);
            if (*v != kGenerate)
                continue;
            const QJsonValue from = st ? st->value(QLatin1String(kSecretNames[k])) : QJsonValue();
            // A state value that is missing, not a string, or itself "generate" leaves the field
            // as it is and marks the session not known. A session with no "generate" fields stays
            // known.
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
        // The user id gives each user a separate directory under /tmp.
        socket = runtime.isEmpty() ? QStringLiteral("/tmp/zolhub-%1/hub.sock").arg(::getuid())
                                   : runtime + QStringLiteral("/zolhub/hub.sock");
    }
    // Only the socket's directory is used: with XDG_RUNTIME_DIR=/run/user/1000 the result is
    // /run/user/1000/zolhub/state.json.
    return QDir(QFileInfo(socket).absolutePath()).filePath(QStringLiteral("state.json"));
}

}  // namespace zas
