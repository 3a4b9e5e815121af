/*
 * Reads the hub's JSON configuration into a HubConfig: sessions, application servers, keyed
 * security texts, usersec items, master-file records and the settings-file path. The first bad
 * value throws a ConfigError whose text names where it was found. The MessageProperties table
 * drives both session parsing and property access: FindProperty finds a member by its exact or
 * case-folded name, CoerceProperty converts a value to the member's kind, and SessionValueFault
 * and SharedSessionValueFault hold the range and uniqueness rules. Load reads a file, then
 * resolves a relative settings path beside it. Parse does the checking on an object already read,
 * and DemoConfig builds a sample object in the form Parse reads.
 */
#include "hub/HubConfig.h"

#include <QHash>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include "protocol/ModuleNames.h"
#include "runtime/AppError.h"
#include "runtime/FileRead.h"
#include "runtime/Paths.h"

namespace zol::hub {

namespace {

using P = MessageProperty;

// The defaults give a readable, writable text member that the configuration may set; only
// ClientSessID and lngProcessID pass perLink as true.
MessageProperty prop(const char* name, P::Kind kind = P::Text, bool readable = true, bool writable = true,
                     bool perLink = false)
{
    return {QString::fromLatin1(name), kind, readable, writable, perLink};
}

// A session's key strings or sentinels holding exactly this text are replaced with fresh random
// hex when the session is parsed.
const QString kGenerate = QStringLiteral("generate");

// Gives two uppercase hex digits per byte, so 16 bytes give 32 characters and 8 give 16. The fill
// covers only whole 4-byte words, and the callers pass 16 and 8.
QString randomHex(int bytes)
{
    // Zero-filled first, so any bytes the word fill does not reach stay zero.
    QByteArray b(bytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), bytes / 4);
    return QString::fromLatin1(b.toHex()).toUpper();
}

// With an empty place, the message goes out alone; otherwise it becomes, for example, "session 2:
// ...".
QString describe(const QString& where, const QString& what)
{
    return where.isEmpty() ? what : where + QStringLiteral(": ") + what;
}

// A missing field is an empty text only when it is not required. A missing required field, or one
// holding a number, true/false or null, throws.
QString textField(const QJsonObject& o, const QString& name, const QString& where, bool required = true)
{
    const QJsonValue v = o.value(name);
    if (v.isUndefined() && !required)
        return {};
    if (!v.isString())
        throw ConfigError(describe(where, QStringLiteral("\"%1\" must be a text").arg(name)));
    return v.toString();
}

// Flattens one JSON value to the text kept in keyed lists and master-file rows. Null, arrays and
// objects are rejected.
QString cellText(const QJsonValue& v, const QString& where)
{
    if (v.isString())
        return v.toString();
    // Uses up to 15 significant digits, so 12 gives "12" and 0.1 gives "0.1" rather than a long
    // binary expansion.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    // Booleans take the "True"/"False" spelling rather than the JSON one.
    if (v.isBool())
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    throw ConfigError(describe(where, QStringLiteral("values must be texts or numbers")));
}

// A missing list gives an empty result, not an error.
KeyedTexts keyedTexts(const QJsonValue& v, const QString& where)
{
    KeyedTexts out;
    if (v.isUndefined())
        return out;
    if (!v.isArray())
        throw ConfigError(describe(where, QStringLiteral("must be a list")));
    for (const QJsonValue& item : v.toArray()) {
        if (item.isString()) {
            // A bare text stands for both key and value, so "GLRPTS" becomes the pair ("GLRPTS",
            // "GLRPTS").
            out.append({item.toString(), item.toString()});
        } else if (item.isObject()) {
            const QJsonObject o = item.toObject();
            // An object item needs a text "key". Its "value" goes through cellText, so a missing
            // value throws.
            out.append({textField(o, QStringLiteral("key"), where), cellText(o.value(QStringLiteral("value")), where)});
        } else {
            throw ConfigError(describe(where, QStringLiteral("items must be texts or {\"key\", \"value\"} objects")));
        }
    }
    return out;
}

// The error texts carry the "usersec" place themselves. This list is read both from the main
// configuration and by LoadUsersec.
QList<DEDaru::UsersecItem> usersecList(const QJsonValue& v)
{
    QList<DEDaru::UsersecItem> out;
    if (v.isUndefined())
        return out;
    if (!v.isArray())
        throw ConfigError(QStringLiteral("\"usersec\" must be a list"));
    for (const QJsonValue& item : v.toArray()) {
        // A non-object item turns into an empty object here, but the check on the next line throws
        // before that object is used.
        const QJsonObject o = item.toObject();
        if (!item.isObject())
            throw ConfigError(QStringLiteral("\"usersec\": items must be {\"Program\", \"parms\"} objects"));
        // Both fields are required texts, so an item without "parms" is rejected.
        out.append({textField(o, QStringLiteral("Program"), QStringLiteral("usersec")),
                    textField(o, QStringLiteral("parms"), QStringLiteral("usersec"))});
    }
    return out;
}

// index is zero-based; messages show it plus one. Unknown fields are not fatal: each one adds a
// line to warnings and the rest of the session goes on.
SessionConfig parseSession(const QJsonObject& o, int index, QStringList& warnings)
{
    const QString where = QStringLiteral("session %1").arg(index + 1);
    SessionConfig s;
    // The identifier is read and checked before the loop, so a bad one fails with its own message
    // even when other fields are also wrong.
    s.id = textField(o, QStringLiteral("strSessionID"), where);
    if (const QString fault = SessionValueFault(QStringLiteral("strSessionID"), s.id); !fault.isEmpty())
        throw ConfigError(describe(where, fault));
    // strSessionID passes through this loop too as a Text field. Its stored value is replaced
    // after the loop by the padded form.
    for (auto it = o.begin(); it != o.end(); ++it) {
        // The look-up falls back to case-folded names, so "strsessionid" is accepted and stored
        // under the table's spelling.
        const MessageProperty* p = FindProperty(it.key());
        if (!p) {
            warnings << describe(where, QStringLiteral("unknown field \"%1\" passed over").arg(it.key()));
            continue;
        }
        // perLink members are skipped silently, with no warning, even when the file gives them.
        if (p->perLink)
            continue;  // the program gives these itself
        const QJsonValue v = it.value();
        QVariant value;
        // The JSON type must match the member's kind exactly; no conversion is made. A Long must
        // be a whole number: 180 passes, 180.5 or "180" throws.
        if (p->kind == P::Text && v.isString())
            value = v.toString();
        else if (p->kind == P::Long && v.isDouble() && v.toDouble() == double(qint32(v.toDouble())))
            value = qint32(v.toDouble());
        else if (p->kind == P::Bool && v.isBool())
            value = v.toBool();
        else
            throw ConfigError(describe(where, QStringLiteral("\"%1\" must be %2")
                                                  .arg(p->name, p->kind == P::Text   ? QStringLiteral("a text")
                                                                : p->kind == P::Long ? QStringLiteral("a whole number")
                                                                                     : QStringLiteral("true or false"))));
        // The key is the table's spelling, so a field given twice under different cases keeps
        // whichever the object iteration meets last.
        s.values.insert(p->name, value);
    }
    // The key strings become 16 random bytes, that is 32 hex characters, only when the file says
    // "generate".
    for (const char* secret : {"strKeyString1", "strKeyString2"})
        if (s.values.value(QLatin1String(secret)).toString() == kGenerate)
            s.values.insert(QLatin1String(secret), randomHex(16));
    // The sentinels get 8 random bytes, 16 hex characters.
    for (const char* secret : {"strBeginSentinel", "strEndSentinel"})
        if (s.values.value(QLatin1String(secret)).toString() == kGenerate)
            s.values.insert(QLatin1String(secret), randomHex(8));
    // The server answers the identifier in the form it admits.
    s.values.insert(QStringLiteral("strSessionID"), SessionIdForm(s.id));
    // The instance is checked after all values are stored, using the value instance() reports. A
    // session without lngHUBInstanceID fails this range check.
    const QString fault = SessionValueFault(QStringLiteral("lngHUBInstanceID"), s.instance());
    if (!fault.isEmpty())
        throw ConfigError(describe(where, fault));
    return s;
}

}  // namespace

// Built once on first use and never changed afterwards, so the pointers FindProperty hands out
// stay valid for the whole run.
const QList<MessageProperty>& MessageProperties()
{
    static const QList<MessageProperty> props = {
        prop("strSessionID"),
        prop("lngHUBInstanceID", P::Long, true, false),
        prop("strCallingProgram"),
        prop("strDesc"),
        prop("strProcessInfo"),
        prop("lnghWndfrmMain", P::Long),
        prop("strPort"),
        prop("strNEBPort"),
        prop("strCID"),
        prop("strServer"),
        prop("strKeyString1"),
        prop("strKeyString2"),
        prop("strCMDSessionID", P::Text, true, false),
        prop("lngserverSY01Status", P::Long, true, false),
        prop("lngConnectionWaitTime", P::Long),
        prop("strUserSuper"),
        prop("strSecurityParms"),
        prop("strServerUserName"),
        prop("strUserCSSFDiNo"),
        prop("strWEBAPIURL"),
        prop("strWEBAPIPARMS"),
        prop("strWEBAPIAUTH"),
        prop("strPasswordKey1"),
        prop("strPasswordKey2"),
        prop("strUserXrefNo"),
        prop("strUserDiName"),
        prop("strUserName"),
        prop("strUserDiNo"),
        prop("strUserYear"),
        prop("strUserSite"),
        prop("strBeginSentinel"),
        prop("strEndSentinel"),
        prop("strZOLMode"),
        prop("ClientSessID", P::Long, true, false, true),
        prop("ServerDate", P::Text, true, false),
        prop("ServerTime", P::Text, true, false),
        prop("booCanLoadTest", P::Bool),
        prop("booCanLog", P::Bool),
        prop("lngProcessID", P::Long, false, true, true),
    };
    return props;
}

// An exact-spelling hit skips the case folding of the name. Unknown names give null.
const MessageProperty* FindProperty(const QString& name)
{
    // Every property call looks its member up here, nearly always spelt as
    // the table spells it.
    static const auto tables = [] {
        // The first table is keyed by the exact name, the second by the case-folded name.
        std::pair<QHash<QString, const MessageProperty*>, QHash<QString, const MessageProperty*>> t;
        for (const MessageProperty& p : MessageProperties()) {
            t.first.insert(p.name, &p);
            t.second.insert(p.name.toCaseFolded(), &p);
        }
        return t;
    }();
    if (const MessageProperty* exact = tables.first.value(name, nullptr))
        return exact;
    return tables.second.value(name.toCaseFolded(), nullptr);
}

// Returns the value in the member's kind. Anything that does not fit falls out of the switch to
// the type-mismatch raise.
QVariant CoerceProperty(const MessageProperty& p, const QVariant& value)
{
    switch (p.kind) {
    case P::Text:
        // A null variant is accepted and becomes an empty text; a number or boolean given for a
        // Text member is refused.
        if (value.metaType().id() == QMetaType::QString || !value.isValid())
            return value.toString();
        break;
    case P::Long: {
        bool ok = false;
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        // Booleans are checked before the parsed number, so True gives -1 and False gives 0.
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool() ? -1 : 0;
        // Parsing goes through text, so 42, "42" and " 42 " all work; 3.5 or any value outside
        // 32-bit signed range does not.
        if (ok && n >= INT32_MIN && n <= INT32_MAX)
            return qint32(n);
        break;
    }
    case P::Bool: {
        const QString t = value.toString().trimmed().toLower();
        // For a Bool member, a text "true", "-1" or "1" gives true and "false" or "0" gives false,
        // in any case and with blanks trimmed. Other texts, such as "2" or "yes", fall through to
        // the raise.
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool();
        if (t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
        break;
    }
    }
    vb::Raise(vb::ErrTypeMismatch, QStringLiteral("zolhub"),
              QStringLiteral("%1 takes %2").arg(p.name, p.kind == P::Long ? QStringLiteral("a whole number")
                                                        : p.kind == P::Bool ? QStringLiteral("True or False")
                                                                            : QStringLiteral("a text")));
}

// Pads with blanks or cuts to exactly 34 characters, so "ABC" becomes "ABC" followed by 31 blanks.
QString SessionIdForm(const QString& id)
{
    return id.leftJustified(34, QLatin1Char(' '), true);
}

QString SessionValueFault(const QString& name, const QVariant& value)
{
    // A blank-only identifier is refused as well as an empty one. The 34-character limit means
    // SessionIdForm never has to cut a checked identifier.
    if (name == QLatin1String("strSessionID")) {
        const QString id = value.toString();
        if (id.trimmed().isEmpty() || id.size() > 34)
            return QStringLiteral("\"strSessionID\" must hold 1 to 34 characters");
    } else if (name == QLatin1String("lngHUBInstanceID")) {
        const int instance = value.toInt();
        // Names other than these two have no rule here and always pass with an empty text.
        if (instance < 1 || instance > 100)
            return QStringLiteral("\"lngHUBInstanceID\" must be 1 to 100");
    }
    return {};
}

// Compares every pair. The identifiers are compared in padded form, so "A" and "A " count as the
// same.
QString SharedSessionValueFault(const QList<SessionConfig>& sessions)
{
    const auto idOf = [](const SessionConfig& s) {
        return SessionIdForm(s.values.value(QStringLiteral("strSessionID")).toString());
    };
    // The message names the later session of the first repeated pair, counted from one.
    for (qsizetype i = 1; i < sessions.size(); ++i)
        for (qsizetype j = 0; j < i; ++j) {
            if (idOf(sessions.at(j)) == idOf(sessions.at(i)))
                return QStringLiteral("session %1 repeats the identifier of an earlier session").arg(i + 1);
            if (sessions.at(j).instance() == sessions.at(i).instance())
                return QStringLiteral("session %1 repeats lngHUBInstanceID %2").arg(i + 1).arg(sessions.at(i).instance());
        }
    return {};
}

// Sessions are required; every other section may be missing.
HubConfig HubConfig::Parse(const QJsonObject& root)
{
    HubConfig c;
    const QJsonValue sessions = root.value(QStringLiteral("sessions"));
    if (!sessions.isArray() || sessions.toArray().isEmpty())
        throw ConfigError(QStringLiteral("\"sessions\" must list at least one session"));
    const QJsonArray sa = sessions.toArray();
    for (int i = 0; i < sa.size(); ++i) {
        if (!sa.at(i).isObject())
            throw ConfigError(QStringLiteral("session %1 must be an object").arg(i + 1));
        c.sessions.append(parseSession(sa.at(i).toObject(), i, c.warnings));
        // Checked after each append, so the error names the first session that repeats an earlier
        // one.
        if (const QString fault = SharedSessionValueFault(c.sessions); !fault.isEmpty())
            throw ConfigError(fault);
    }

    const QJsonValue servers = root.value(QStringLiteral("servers"));
    if (!servers.isUndefined() && !servers.isArray())
        throw ConfigError(QStringLiteral("\"servers\" must be a list"));
    // A missing "servers" gives an empty array here. A non-object item becomes an empty object and
    // then fails on the required "app" field.
    for (const QJsonValue& v : servers.toArray()) {
        const QJsonObject o = v.toObject();
        const QString where = QStringLiteral("servers");
        ServerEntry e;
        e.name = textField(o, QStringLiteral("name"), where, false);
        e.app = textField(o, QStringLiteral("app"), where);
        e.module = textField(o, QStringLiteral("module"), where);
        e.address = textField(o, QStringLiteral("address"), where);
        // A missing or non-number port reads as -1 and so fails the range check, as does a
        // fractional one such as 80.5.
        const double port = o.value(QStringLiteral("port")).toDouble(-1);
        if (port < 1 || port > 65535 || port != double(int(port)))
            throw ConfigError(QStringLiteral("servers: \"port\" of %1/%2 must be 1 to 65535").arg(e.app, e.module));
        e.port = int(port);
        // A repeated look-up would never be answered, and a repeated name is
        // one module that the application server stand-in cannot serve twice.
        const int i = int(c.servers.size()) + 1;
        for (int j = 0; j < c.servers.size(); ++j) {
            const ServerEntry& other = c.servers[j];
            // A blank name is never compared, so several servers may leave "name" out.
            if (!e.name.trimmed().isEmpty() && SameModuleName(other.name, e.name))
                throw ConfigError(RepeatedModuleText(j + 1, i, QStringLiteral("are both named"), other.name, e.name));
            if (SameModuleName(other.app, e.app) && SameModuleName(other.module, e.module))
                throw ConfigError(RepeatedModuleText(j + 1, i, QStringLiteral("both answer the look-up of"),
                                                     other.app + QLatin1Char('/') + other.module,
                                                     e.app + QLatin1Char('/') + e.module));
        }
        c.servers.append(e);
    }

    // A missing or non-object "security" gives no entries. Each year key holds an object of
    // "modules" and "tasks" lists, and a non-object year gives two empty lists.
    const QJsonObject security = root.value(QStringLiteral("security")).toObject();
    for (auto it = security.begin(); it != security.end(); ++it) {
        const QJsonObject y = it.value().toObject();
        const QString where = QStringLiteral("security %1").arg(it.key());
        c.security.insert(it.key(), {keyedTexts(y.value(QStringLiteral("modules")), where + QStringLiteral(" modules")),
                                     keyedTexts(y.value(QStringLiteral("tasks")), where + QStringLiteral(" tasks"))});
    }

    c.usersec = usersecList(root.value(QStringLiteral("usersec")));

    // Each master file maps its name to a list of records, with every field value flattened to
    // text by cellText.
    const QJsonObject files = root.value(QStringLiteral("masterFiles")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString where = QStringLiteral("master file %1").arg(it.key());
        if (!it.value().isArray())
            throw ConfigError(describe(where, QStringLiteral("must be a list of records")));
        QList<QMap<QString, QString>> rows;
        for (const QJsonValue& r : it.value().toArray()) {
            if (!r.isObject())
                throw ConfigError(describe(where, QStringLiteral("records must be objects")));
            QMap<QString, QString> row;
            const QJsonObject ro = r.toObject();
            for (auto f = ro.begin(); f != ro.end(); ++f)
                row.insert(f.key(), cellText(f.value(), where));
            rows.append(row);
        }
        c.masterFiles.insert(it.key(), rows);
    }

    // An absent or empty settings file falls back to settings.json in the program's user folder.
    const QJsonValue settings = root.value(QStringLiteral("settingsFile"));
    if (!settings.isUndefined() && !settings.isString())
        throw ConfigError(QStringLiteral("\"settingsFile\" must be a text"));
    c.settingsFile = settings.toString();
    if (c.settingsFile.isEmpty())
        c.settingsFile = zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json");
    return c;
}

namespace {
// ReadWholeFile reports failure as a non-empty reason. Its size limit is kMaxConfigBytes.
QJsonObject readJsonFile(const QString& path)
{
    QByteArray bytes;
    if (const QString why = ReadWholeFile(path, kMaxConfigBytes, bytes); !why.isEmpty())
        throw ConfigError(QStringLiteral("cannot read the configuration %1: %2").arg(path, why));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // A top-level array parses without error but is still refused, because the configuration must
    // be an object.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw ConfigError(QStringLiteral("the configuration %1 is not a JSON object (%2 at offset %3)")
                              .arg(path, err.errorString())
                              .arg(err.offset));
    return doc.object();
}
}  // namespace

// Parse itself leaves a relative path as it is; only Load knows the file's folder.
HubConfig HubConfig::Load(const QString& path)
{
    HubConfig c = Parse(readJsonFile(path));
    // A relative settings file lies beside the configuration.
    if (QFileInfo(c.settingsFile).isRelative())
        c.settingsFile = QFileInfo(path).absoluteDir().filePath(c.settingsFile);
    return c;
}

// Reads only the usersec list of the file; a file without one gives an empty list.
QList<DEDaru::UsersecItem> HubConfig::LoadUsersec(const QString& path)
{
    return usersecList(readJsonFile(path).value(QStringLiteral("usersec")));
}

QJsonObject DemoConfig()
{
    auto server = [](const char* name, const char* app, const char* module, int port) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("app"), QLatin1String(app)},
                           {QStringLiteral("module"), QLatin1String(module)},
                           {QStringLiteral("address"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("port"), port}};
    };
    auto row = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
        QJsonObject o;
        for (const auto& [k, v] : fields)
            o.insert(QLatin1String(k), QLatin1String(v));
        return o;
    };
    const QJsonObject session{
        {QStringLiteral("strSessionID"), QStringLiteral("DEMO0001SESSION0000000000000000001")},
        {QStringLiteral("lngHUBInstanceID"), 1},
        {QStringLiteral("strUserName"), QStringLiteral("USER01")},
        {QStringLiteral("strUserDiNo"), QStringLiteral("123")},
        {QStringLiteral("strUserDiName"), QStringLiteral("Demo District")},
        {QStringLiteral("strUserSite"), QStringLiteral("0001")},
        {QStringLiteral("strUserYear"), QStringLiteral("24")},
        {QStringLiteral("strServerUserName"), QStringLiteral("SRVUSER")},
        {QStringLiteral("strCID"), QStringLiteral("07")},
        {QStringLiteral("strServer"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("strPort"), QStringLiteral("29432")},
        {QStringLiteral("lngConnectionWaitTime"), 180},
        {QStringLiteral("strZOLMode"), QString()},
        {QStringLiteral("strCMDSessionID"), QString()},
        {QStringLiteral("booCanLog"), true},
        {QStringLiteral("booCanLoadTest"), true},
        {QStringLiteral("strKeyString1"), kGenerate},
        {QStringLiteral("strKeyString2"), kGenerate},
        {QStringLiteral("strBeginSentinel"), kGenerate},
        {QStringLiteral("strEndSentinel"), kGenerate},
    };
    // The master-file rows are deliberately given out of order.
    return QJsonObject{
        {QStringLiteral("sessions"), QJsonArray{session}},
        {QStringLiteral("servers"),
         QJsonArray{server("GL01", "ZFINANCE", "VAVOZO", 29432), server("SY01", "ZSYSTEM", "HUB", 29410),
                    server("HR01", "ZPERSONNEL", "HRMAINT", 29436), server("FA01", "ZFIXEDASSET", "FIXEDASSET", 29422),
                    server("MM01", "ZSYSTEM", "ZOLSYSSEC", 29424), server("JS01", "ZSYSTEM", "JOBMENU", 29428),
                    server("AR01", "ZFINANCE", "AR01", 29433), server("CMDC", "ZSYSTEM", "ZOLXFR", 29420),
                    server("MF01", "ZSYSTEM", "NEB", 29412)}},
        {QStringLiteral("security"),
         QJsonObject{{QStringLiteral("24"),
                      QJsonObject{{QStringLiteral("modules"),
                                   QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("GLRPTS")},
                                                          {QStringLiteral("value"), QStringLiteral("Y")}},
                                              QJsonObject{{QStringLiteral("key"), QStringLiteral("VAVOZO")},
                                                          {QStringLiteral("value"), QStringLiteral("Y")}}}},
                                  {QStringLiteral("tasks"),
                                   QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("GLRPTS.PRINT")},
                                                          {QStringLiteral("value"), QStringLiteral("Y")}}}}}}}},
        {QStringLiteral("usersec"),
         QJsonArray{QJsonObject{{QStringLiteral("Program"), QStringLiteral("GLRPT01")},
                                {QStringLiteral("parms"), QStringLiteral("YYNN")}},
                    QJsonObject{{QStringLiteral("Program"), QStringLiteral("ZSTEST")},
                                {QStringLiteral("parms"), QStringLiteral("ALL")}}}},
        {QStringLiteral("masterFiles"),
         QJsonObject{{QStringLiteral("GLDSYS.DISTRICT"),
                      QJsonArray{row({{"YrNo", "24"}, {"No", "2"}, {"Name", "South"}}),
                                 row({{"YrNo", "24"}, {"No", "1"}, {"Name", "North"}}),
                                 row({{"YrNo", "23"}, {"No", "1"}, {"Name", "Old North"}})}},
                     {QStringLiteral("GLDSYS.M_FIELD_MASTER"),
                      QJsonArray{row({{"FieldId", "12"}, {"Desc", "Amount"}}),
                                 row({{"FieldId", "3"}, {"Desc", "Account"}})}}}},
    };
}

}  // namespace zol::hub
