/*
 * Serves the calls of linked programs and of a control client against one loaded configuration.
 * Handle reads a call frame, sends it to the message, request or control handler, and turns the
 * value, any by-reference arguments or a raised error into a reply frame, plus a list of events
 * for clients. Each link is a Client kept under the number Connect gives it; most members need the
 * link to be admitted to a session through SetNormalProgramInstanceID first. A link keeps its own
 * pending settings reads and writes, security sets and extract setup. Settings entries are shared
 * by all links: they are read from the store when the core is built and written back whole after
 * each update. Master-file extracts select, sort and lay out rows of the configured master files
 * and return them as keyed sets.
 */
#include "hub/HubCore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <optional>

#include "runtime/AppError.h"
#include "runtime/FileRead.h"
#include "runtime/FileWrite.h"
#include "protocol/HubProtocol.h"
#include "protocol/ModuleNames.h"

namespace zol::hub {

using DEDaru::udtListDisplay;
using DEDaru::udtSelection;
using DEDaru::udtSettingsEntry;

namespace {

// Given as the source of every error this file raises.
const QString kSource = QStringLiteral("zolhub");

// Used as the fall-through at the end of each member handler; being noreturn, those handlers need
// no return value after it.
[[noreturn]] void noMember(const QString& object, const QString& member)
{
    vb::Raise(vb::ErrNotSupported, kSource, QStringLiteral("The %1 object has no member %2").arg(object, member));
}

// Only getRequestedSettings passes a batch, its send counter, so that the caller can tie the
// several DoneGettingSettings events to one call; the other events leave the key out.
QJsonObject eventFrame(const QString& object, const QString& name, const QVariantList& args, qint64 batch = -1)
{
    QJsonObject f{{QStringLiteral("event"), name}, {QStringLiteral("object"), object},
                  {QStringLiteral("args"), EncodeArgs(args)}};
    if (batch >= 0)
        f.insert(QStringLiteral("batch"), batch);
    return f;
}

// Keeps the configured order; a key that repeats gets its value added without a key. For example,
// the pairs (A,1),(A,2) give item 1 under A and item 2 reachable only by position.
ZOLCollectionPtr keyedSet(const KeyedTexts& items)
{
    auto c = ZOLCollection::New();
    for (const auto& [key, value] : items) {
        if (c->Exists(key))
            c->Add(value);
        else
            c->Add(value, key);
    }
    return c;
}

// Replaces an item of the reply set, or adds it.
void put(const ZOLCollectionPtr& set, const QString& key, const QVariant& value)
{
    // Removing first lets a reply set that the caller passed in already holding the key end with
    // one item for it.
    if (set->Exists(key))
        set->Remove(key);
    set->Add(value, key);
}

// Only a udtSettingsEntry variant is taken; a text or a keyed set passed in its place raises a
// type mismatch instead of being queued as an empty entry.
udtSettingsEntry entryArg(const QVariant& v)
{
    if (v.metaType() != QMetaType::fromType<udtSettingsEntry>())
        vb::Raise(vb::ErrTypeMismatch, kSource, QStringLiteral("A settings entry (udtSettingsEntry) was expected"));
    return v.value<udtSettingsEntry>();
}

// Key is left out on purpose: clearing a whole section and answering a read with an empty key both
// match on these four fields alone.
bool sameSection(const udtSettingsEntry& a, const udtSettingsEntry& b)
{
    return a.UserID == b.UserID && a.AppID == b.AppID && a.ModID == b.ModID && a.Section == b.Section;
}

// The field names are the ones loadSettings reads back, so a store written here loads again
// unchanged.
QJsonObject entryJson(const udtSettingsEntry& e)
{
    return QJsonObject{{QStringLiteral("UserID"), e.UserID}, {QStringLiteral("AppID"), e.AppID},
                       {QStringLiteral("ModID"), e.ModID},   {QStringLiteral("Section"), e.Section},
                       {QStringLiteral("Key"), e.Key},       {QStringLiteral("Value"), e.Value},
                       {QStringLiteral("Desc"), e.Desc}};
}

}  // namespace

// loadSettings throws ConfigError on an unreadable or damaged store, so construction fails instead
// of starting with an empty list that the next update would write over the file.
HubCore::HubCore(HubConfig config, QString configPath)
    : m_config(std::move(config)), m_configPath(std::move(configPath))
{
    loadSettings();
}

int HubCore::Connect()
{
    // Numbers start at 1 and only grow, so a number is not given out again after Disconnect.
    const int id = ++m_nextClient;
    m_clients.insert(id, Client{});
    return id;
}

void HubCore::Disconnect(int client)
{
    // Later calls under a removed number are answered with a server-unavailable error by Handle.
    m_clients.remove(client);
}

// The reply carries "reply" (the call's number) and "value", plus "byref" when the handler filled
// any by-reference argument; a raised AppError gives "error" with number and description instead.
HubCore::Result HubCore::Handle(int id, const QJsonObject& call)
{
    // One pass over the call's few keys rather than a look-up for each.
    QJsonValue callValue, argsValue;
    QString object, kind, member;
    for (auto it = call.constBegin(); it != call.constEnd(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("call"))
            callValue = it.value();
        else if (key == QLatin1String("object"))
            object = it.value().toString();
        else if (key == QLatin1String("kind"))
            kind = it.value().toString();
        else if (key == QLatin1String("member"))
            member = it.value().toString();
        else if (key == QLatin1String("args"))
            argsValue = it.value();
    }
    // Without a numeric call id there is nothing to answer, so this throws a ProtocolError instead
    // of building an error reply.
    if (!callValue.isDouble())
        throw ProtocolError(QStringLiteral("a frame that is not a call"));
    const qint64 callId = callValue.toInteger();
    // A control client polling for an admitted program would flood the journal.
    if (journal && member != QLatin1String("admitted")) {
        // The journal gets MaskedCall's form of the frame, tagged with the client number.
        QJsonObject j = MaskedCall(call);
        j.insert(QStringLiteral("client"), id);
        journal(j);
    }
    const QVariantList args = DecodeArgs(argsValue);

    Result r;
    try {
        // Covers a number never given by Connect or already disconnected.
        if (!m_clients.contains(id))
            vb::Raise(vb::ErrServerUnavailable, kSource);
        Client& c = m_clients[id];
        QHash<int, QVariant> byref;
        QVariant value;
        if (object == QLatin1String("message")) {
            value = message(id, c, kind, member, args, byref);
        } else if (object == QLatin1String("request") || object == QLatin1String("storage")) {
            // Request and storage calls both need an admitted link; storage has no members, so
            // after this check any storage call fails.
            if (c.session < 0)
                vb::Raise(vb::ErrAutomation, kSource,
                          QStringLiteral("This link is not admitted to a session (SetNormalProgramInstanceID first)"));
            if (object == QLatin1String("storage"))
                noMember(object, member);
            value = request(id, c, kind, member, args, r.events);
        } else if (object == QLatin1String("control")) {
            value = control(member, args, r.events);
        } else {
            vb::Raise(vb::ErrNotSupported, kSource, QStringLiteral("No object named %1").arg(object));
        }
        static const QJsonObject shape{{QStringLiteral("reply"), 0}, {QStringLiteral("value"), QJsonValue()}};
        r.reply = shape;  // as the call: values set into keys already there
        r.reply[QLatin1String("reply")] = callId;
        r.reply[QLatin1String("value")] = EncodeValue(value);
        // Keys are argument positions as text, for example MessageToNEB's reply set at index 1
        // goes out as "1".
        if (!byref.isEmpty()) {
            QJsonObject b;
            for (auto it = byref.begin(); it != byref.end(); ++it)
                b.insert(QString::number(it.key()), EncodeValue(it.value()));
            r.reply.insert(QStringLiteral("byref"), b);
        }
    } catch (const vb::AppError& e) {
        // Events queued before the failure are dropped, so a failed call sends only its error
        // reply.
        r.events.clear();
        r.reply = QJsonObject{{QStringLiteral("reply"), callId},
                              {QStringLiteral("error"), QJsonObject{{QStringLiteral("number"), qint64(e.Number)},
                                                                    {QStringLiteral("description"), e.Description}}}};
    }
    return r;
}

// ---- Message object ----------------------------------------------------------

QVariant HubCore::message(int id, Client& c, const QString& kind, const QString& member, const QVariantList& args,
                          QHash<int, QVariant>& byref)
{
    // Members are compared in lower case, so the caller's spelling of case does not matter;
    // FindProperty is case-blind as well.
    const QString m = member.toLower();
    if (m == QLatin1String("setnormalprograminstanceid")) {
        // Both sides are put in the padded 34-character form, so "ABC" and "ABC " match; the first
        // configured session with that form wins.
        const QString sid = SessionIdForm(args.value(0).toString());
        for (int i = 0; i < m_config.sessions.size(); ++i)
            if (SessionIdForm(m_config.sessions.at(i).id) == sid) {
                c.session = i;
                return true;
            }
        return false;  // an admission already held stays
    }
    const MessageProperty* p = FindProperty(member);
    // The process id can be set before admission and is kept on the link, not on the session.
    if (p && p->name == QLatin1String("lngProcessID") && kind == QLatin1String("let")) {
        c.processId = CoerceProperty(*p, args.value(0)).toInt();
        return {};
    }
    if (c.session < 0)
        vb::Raise(vb::ErrAutomation, kSource,
                  QStringLiteral("This link is not admitted to a session (SetNormalProgramInstanceID first)"));

    if (p && kind == QLatin1String("get")) {
        if (!p->readable)
            vb::Raise(vb::ErrNotSupported, kSource, QStringLiteral("%1 cannot be read").arg(p->name));
        // Readable properties are answered by sessionValue from the admitted session.
        return sessionValue(id, c, *p);
    }
    if (p && kind == QLatin1String("let")) {
        if (!p->writable)
            vb::Raise(vb::ErrNotSupported, kSource, QStringLiteral("%1 cannot be set").arg(p->name));
        // Stored in the session's values, so every link admitted to the same session sees the new
        // value; CoerceProperty raises 13 when the value cannot take the property's form.
        m_config.sessions[c.session].values.insert(p->name, CoerceProperty(*p, args.value(0)));
        // Marks the state for saving, since StateJson carries the key and sentinel texts.
        if (IsSecretName(p->name))
            m_stateChanged = true;
        return {};
    }
    if (m == QLatin1String("messagetoneb")) {
        // Argument 0 must be a keyed set; argument 1, the reply set, is created when absent and
        // sent back as by-reference argument 1 so the caller sees what was added.
        const ZOLCollectionPtr to = AsCollection(args.value(0));
        if (!to)
            vb::Raise(vb::ErrTypeMismatch, kSource, QStringLiteral("MessageToNEB takes a keyed set"));
        ZOLCollectionPtr from = AsCollection(args.value(1));
        if (!from)
            from = ZOLCollection::New();
        messageToNEB(c, to, from);
        byref.insert(1, QVariant::fromValue(from));
        return {};
    }
    if (m == QLatin1String("getserveripfrommodulename") || m == QLatin1String("getserverportfrommodulename")) {
        const QString app = args.value(0).toString();
        const QString module = args.value(1).toString();
        // The first entry whose application and module both match wins; the address comes back as
        // text, the port as decimal text.
        for (const ServerEntry& s : m_config.servers)
            if (SameModuleName(s.app, app) && SameModuleName(s.module, module))
                return m.contains(QLatin1String("serverip")) ? s.address : QString::number(s.port);
        return args.value(2).toString();  // not in the table: the caller's default
    }
    if (m == QLatin1String("boohubsesscomboused"))
        return false;
    if (m == QLatin1String("coltasksecforyear") || m == QLatin1String("colmodulesecforyear")) {
        // These sets exist only after this link sent ProcessSecurity for that year; otherwise an
        // empty variant is returned.
        const auto& sets = m == QLatin1String("coltasksecforyear") ? c.taskSecurity : c.moduleSecurity;
        const ZOLCollectionPtr s = sets.value(args.value(0).toString());
        return s ? QVariant::fromValue(s) : QVariant();
    }
    if (m == QLatin1String("helpaddrequest") || m == QLatin1String("helpaddrequestex"))
        return {};  // the help viewer is not part of the stand-in; the journal keeps the request
    if (m == QLatin1String("helpfindkey") || m == QLatin1String("helpfindkeyex")) {
        // The three arguments are joined in the order 0, 2, 1: ("X","Y","Z") gives "X.Z.Y" in
        // by-reference argument 3.
        byref.insert(3, QStringLiteral("%1.%2.%3").arg(args.value(0).toString(), args.value(2).toString(),
                                                         args.value(1).toString()));
        return {};
    }
    if (m == QLatin1String("processrequestforusersec")) {
        const QString program = args.value(0).toString().trimmed();
        const int start = args.value(1).toInt();
        const int length = args.value(2).toInt();
        // Start is 1-based: with parms "ABCDEF", start 2 and length 3 give "BCD"; a start of 0
        // raises invalid call.
        if (start < 1 || length < 0)
            vb::Raise(vb::ErrInvalidCall, kSource);
        for (const DEDaru::UsersecItem& u : m_config.usersec)
            if (u.Program.trimmed().compare(program, Qt::CaseInsensitive) == 0)
                return u.parms.mid(start - 1, length);
        return QString();
    }
    noMember(QStringLiteral("message"), member);
}

QVariant HubCore::sessionValue(int id, const Client& c, const MessageProperty& p) const
{
    // ClientSessID is the link's own number, never a stored value.
    if (p.name == QLatin1String("ClientSessID"))
        return id;
    const QVariantMap& values = m_config.sessions.at(c.session).values;
    // A configured value wins over the live server date and time below.
    if (values.contains(p.name))
        return values.value(p.name);
    if (p.name == QLatin1String("ServerDate"))
        return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (p.name == QLatin1String("ServerTime"))
        return QTime::currentTime().toString(QStringLiteral("HHmmss"));
    // An unset property falls back to the empty value of its form: 0, false or empty text.
    switch (p.kind) {
    case MessageProperty::Long:
        return 0;
    case MessageProperty::Bool:
        return false;
    default:
        return QString();
    }
}

void HubCore::messageToNEB(Client& c, const ZOLCollectionPtr& to, const ZOLCollectionPtr& from)
{
    // A request set without CMD gives an empty command, which ends in the unknown-request error
    // below.
    const QString cmd = to->Exists(QStringLiteral("CMD")) ? to->Item(QStringLiteral("CMD")).toString() : QString();
    auto item = [&](const char* key) {
        const QString k = QLatin1String(key);
        return to->Exists(k) ? to->Item(k).toString() : QString();
    };
    if (cmd == QLatin1String("ProcessNEBRequest")) {
        // Only remembers the program name on the link; the reply says OK.
        c.programName = item("ProgramName");
        put(from, QStringLiteral("Result"), QStringLiteral("OK"));
    } else if (cmd == QLatin1String("ProcessSecurity")) {
        const QString year = item("FiscalYear");
        // An unconfigured year gives empty lists, so both sets are empty and the counts 0; the
        // sets replace any earlier ones for that year on this link.
        const YearSecurity sec = m_config.security.value(year);
        c.moduleSecurity.insert(year, keyedSet(sec.modules));
        c.taskSecurity.insert(year, keyedSet(sec.tasks));
        put(from, QStringLiteral("Result"), QStringLiteral("OK"));
        put(from, QStringLiteral("Modules"), int(sec.modules.size()));
        put(from, QStringLiteral("Tasks"), int(sec.tasks.size()));
    } else if (cmd == QLatin1String("UsersecRequestAll")) {
        // REFRESH of "True" in any case reloads the list from the configuration file; if the load
        // fails, the old list stays and the error is raised as a file-access error.
        if (item("REFRESH").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 && !m_configPath.isEmpty()) {
            try {
                m_config.usersec = HubConfig::LoadUsersec(m_configPath);
            } catch (const ConfigError& e) {
                vb::Raise(vb::ErrPathFileAccess, kSource, e.text());
            }
        }
        // Each user-security item is added to the reply set without a key, in configured order.
        for (const DEDaru::UsersecItem& u : m_config.usersec)
            from->Add(QVariant::fromValue(u));
    } else {
        vb::Raise(vb::ErrInvalidCall, kSource, QStringLiteral("Unknown request \"%1\"").arg(cmd));
    }
}

QList<int> HubCore::admittedClients(int instance) const
{
    QList<int> ids;
    // An instance of 0 or less takes every admitted link, otherwise only links whose session has
    // that instance.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if (it->session >= 0 && (instance <= 0 || m_config.sessions.at(it->session).instance() == instance))
            ids << it.key();
    // Sorted so that events go out in client-number order whatever the hash order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- Request object ----------------------------------------------------------

QVariant HubCore::request(int id, Client& c, const QString& kind, const QString& member, const QVariantList& args,
                          QList<Outgoing>& events)
{
    const QString m = member.toLower();
    if (m == QLatin1String("lnghubinstanceid") && kind == QLatin1String("let")) {
        // Kept on the link, not written into the session the way the message object's let is.
        c.hubInstance = args.value(0).toInt();
        return {};
    }
    if (m == QLatin1String("booifhavesettingstoupdate"))
        return !c.writes.isEmpty();
    if (m == QLatin1String("lngclientsessid"))
        return id;
    if (m == QLatin1String("addsettingsupdate")) {
        // Each update is queued with its clear-previous flag until UpdateSettings; the reply is
        // the queue length.
        c.writes.append({entryArg(args.value(0)), args.value(1).toBool()});
        return int(c.writes.size());
    }
    if (m == QLatin1String("updatesettings")) {
        // If the write raises, Handle drops the DoneUpdatingSettings event along with the reply
        // value.
        updateSettings(c);
        events.append({id, eventFrame(QStringLiteral("request"), QStringLiteral("DoneUpdatingSettings"), {})});
        return {};
    }
    if (m == QLatin1String("addsettingsrequest")) {
        const udtSettingsEntry e = entryArg(args.value(0));
        // A true second argument starts the read list afresh before this entry is added.
        if (args.value(1).toBool())
            c.reads.clear();
        c.reads.append(e);
        return int(c.reads.size());
    }
    if (m == QLatin1String("getrequestedsettings"))
        return getRequestedSettings(id, c, events);
    if (m == QLatin1String("addmf")) {
        // Queues the three texts and answers with the number queued.
        c.requestedMF.append({args.value(0).toString(), args.value(1).toString(), args.value(2).toString()});
        return int(c.requestedMF.size());
    }
    if (m == QLatin1String("setupmf")) {
        // The set kept here is used by later extracts whose own set names no master file.
        c.extractSetup = AsCollection(args.value(0));
        return {};
    }
    if (m == QLatin1String("returnmfascollection"))
        return QVariant::fromValue(extract(c, AsCollection(args.value(0))));
    if (m == QLatin1String("returnmfasarray"))
        return extract(c, AsCollection(args.value(0)))
            ->Item(args.value(1).toBool() ? QStringLiteral("TAG_DATA") : QStringLiteral("ITEM_DATA"));
    if (m == QLatin1String("getmf")) {
        // Saved extracts are found by trimmed lower-case name; an unknown name gives an empty set,
        // not an error.
        const ZOLCollectionPtr saved = m_savedExtracts.value(args.value(0).toString().trimmed().toLower());
        return QVariant::fromValue(saved ? saved : ZOLCollection::New());
    }
    if (m == QLatin1String("getrequestedmf")) {
        // No extract is made here; the call only sends DoneGettingMF to this link.
        events.append({id, eventFrame(QStringLiteral("request"), QStringLiteral("DoneGettingMF"), {})});
        return {};
    }
    noMember(QStringLiteral("request"), member);
}

QVariant HubCore::getRequestedSettings(int id, Client& c, QList<Outgoing>& events)
{
    // The link's send counter numbers this batch; it is both the return value and each event's
    // batch.
    const qint64 send = ++c.sends;
    QList<int> matched;
    QSet<int> seen;
    for (const udtSettingsEntry& want : c.reads)
        for (int i = 0; i < m_settings.size(); ++i) {
            const udtSettingsEntry& e = m_settings.at(i);
            // A read with an empty key takes the whole section; an entry matched by several reads
            // is listed once, in the order of the first read that found it.
            if (sameSection(e, want) && (want.Key.isEmpty() || e.Key == want.Key) && !seen.contains(i)) {
                seen.insert(i);
                matched << i;
            }
        }
    // Reads are used once; the next request starts from an empty list.
    c.reads.clear();
    const QString name = QStringLiteral("DoneGettingSettings");
    // With no match one blank entry flagged last is still sent, so the caller always learns that
    // the batch ended.
    if (matched.isEmpty())
        events.append({id, eventFrame(QStringLiteral("request"), name,
                                      {QVariant::fromValue(udtSettingsEntry{}), true}, send)});
    // The flag is true only on the final event: two matches give (e0,false) then (e1,true), both
    // with batch send.
    for (int k = 0; k < matched.size(); ++k)
        events.append({id, eventFrame(QStringLiteral("request"), name,
                                      {QVariant::fromValue(m_settings.at(matched.at(k))), k == matched.size() - 1},
                                      send)});
    return send;
}

void HubCore::updateSettings(Client& c)
{
    // A copy of the store before the writes, so saveSettings can put it back when the result is
    // too large to keep.
    const QList<udtSettingsEntry> before = m_settings;
    // The queue is taken and emptied first, so it is gone even when the save then raises.
    for (const PendingWrite& w : std::exchange(c.writes, {})) {
        // A clear-previous write with a key is treated as an ordinary write of that key.
        if (w.clearPrevious && w.entry.Key.isEmpty()) {
            // The whole section goes; the marker itself is not stored.
            m_settings.removeIf([&](const udtSettingsEntry& e) { return sameSection(e, w.entry); });
            continue;
        }
        // An entry with the same section and key is replaced in place, keeping its position;
        // otherwise the write is appended.
        auto it = std::find_if(m_settings.begin(), m_settings.end(), [&](const udtSettingsEntry& e) {
            return sameSection(e, w.entry) && e.Key == w.entry.Key;
        });
        if (it != m_settings.end())
            *it = w.entry;
        else
            m_settings.append(w.entry);
    }
    saveSettings(before);
}

void HubCore::loadSettings()
{
    const QString path = m_config.settingsFile;
    // A missing store is not an error; the list simply stays as it was.
    if (!QFileInfo::exists(path))
        return;
    QByteArray bytes;
    // An unreadable store or one over kMaxSettingsBytes throws rather than being taken as empty.
    if (const QString why = ReadWholeFile(path, kMaxSettingsBytes, bytes); !why.isEmpty())
        throw ConfigError(QStringLiteral("cannot read the settings store %1: %2; it was left as it is").arg(path, why));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    const QJsonValue entries = doc.object().value(QStringLiteral("entries"));
    if (err.error != QJsonParseError::NoError || !entries.isArray())
        throw ConfigError(QStringLiteral("the settings store %1 is damaged (%2); it was left as it is")
                              .arg(path, err.error != QJsonParseError::NoError ? err.errorString()
                                                                                       : QStringLiteral("no entries")));
    // An entry of the wrong form would be blanked by the next write: the
    // store counts as damaged instead, and nothing of it is taken.
    static const char* const fields[] = {"UserID", "AppID", "ModID", "Section", "Key", "Value", "Desc"};
    QList<udtSettingsEntry> read;
    const QJsonArray list = entries.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        // A missing field passes the check and becomes an empty text; only the first fault found
        // is reported, with a 1-based entry number.
        QString fault = list.at(i).isObject() ? QString() : QStringLiteral("entry %1 is not an object").arg(i + 1);
        QStringList values;
        for (const char* name : fields) {
            const QJsonValue v = o.value(QLatin1String(name));
            if (fault.isEmpty() && !v.isUndefined() && !v.isString())
                fault = QStringLiteral("entry %1 has a %2 that is not a text").arg(i + 1).arg(QLatin1String(name));
            values << v.toString();
        }
        if (!fault.isEmpty())
            throw ConfigError(QStringLiteral("the settings store %1 is damaged (%2); it was left as it is")
                                  .arg(path, fault));
        // The positions follow the fields array, in the order of udtSettingsEntry's members.
        read.append({values[0], values[1], values[2], values[3], values[4], values[5], values[6]});
    }
    // Assigned only after every entry passed, so a damaged store leaves nothing half taken.
    m_settings = read;
}

void HubCore::saveSettings(const QList<udtSettingsEntry>& before)
{
    QJsonArray entries;
    for (const udtSettingsEntry& e : m_settings)
        entries.append(entryJson(e));
    const QString folder = QFileInfo(m_config.settingsFile).absolutePath();
    // The store's folder is made first; failing that, the write is not tried.
    QString why = MakeFolders(folder);
    if (!why.isEmpty()) {
        why = QStringLiteral("its folder %1 cannot be made (%2)").arg(folder, why);
    } else {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries}}).toJson();
        if (body.size() > kMaxSettingsBytes) {
            // Such a store could never be read back, and no later write
            // could take it to the file: nothing of this update is kept.
            // (A write that fails for want of room keeps the writes in
            // memory for the next write.)
            m_settings = before;
            why = QStringLiteral("it would be larger than %1 bytes, more than is read back").arg(kMaxSettingsBytes);
        } else {
            // A failed write leaves the new entries in memory, so the next update writes them
            // again.
            why = WriteWholeFile(m_config.settingsFile, body);
        }
        if (why.isEmpty())
            return;
    }
    const QString text = QStringLiteral("Cannot write the settings store %1: %2; the file was left as it was")
                             .arg(m_config.settingsFile, why);
    // The owner hears of the failure through problem before the call itself is answered with a
    // file-access error.
    if (problem)
        problem(text);
    vb::Raise(vb::ErrPathFileAccess, kSource, text);
}

ZOLCollectionPtr HubCore::extract(const Client& c, const ZOLCollectionPtr& params)
{
    ZOLCollectionPtr p = params;
    // An explicit set that names no MFName falls back to the link's SetupMF set, when one is kept.
    if ((!p || !p->Exists(QStringLiteral("MFName"))) && c.extractSetup)
        p = c.extractSetup;
    const ZOLCollectionPtr out = ExtractMasterFile(m_config, p);
    // With SaveMFName the result is kept under its trimmed lower-case name for GetMF on any link.
    if (p->Exists(QStringLiteral("SaveMFName")))
        m_savedExtracts.insert(p->Item(QStringLiteral("SaveMFName")).toString().trimmed().toLower(), out);
    return out;
}

// ---- Control -----------------------------------------------------------------

QVariant HubCore::control(const QString& member, const QVariantList& args, QList<Outgoing>& events)
{
    // Argument 0 is the instance; 0 or less means every session.
    const int instance = args.value(0).toInt();
    // "send" delivers argument 1 as MessageFromNEB on the message object; "master-files" sends
    // DoneGettingMF; either returns the number of links reached.
    if (member == QLatin1String("send") || member == QLatin1String("master-files")) {
        const bool command = member == QLatin1String("send");
        ZOLCollectionPtr set = AsCollection(args.value(1));
        if (!set)
            set = ZOLCollection::New();
        const QList<int> ids = admittedClients(instance);
        // One frame for all of them: a big set is not copied for each link.
        const QJsonObject event = command ? eventFrame(QStringLiteral("message"), QStringLiteral("MessageFromNEB"),
                                                       {QVariant::fromValue(set)})
                                          : eventFrame(QStringLiteral("request"), QStringLiteral("DoneGettingMF"), {});
        for (int id : ids)
            events.append({id, event});
        return int(ids.size());
    }
    if (member == QLatin1String("set")) {
        // Only known session-wide properties can be set; per-link values and unknown names raise
        // not-supported.
        const MessageProperty* p = FindProperty(args.value(1).toString());
        if (!p || p->perLink)
            vb::Raise(vb::ErrNotSupported, kSource,
                      QStringLiteral("No session value named %1").arg(args.value(1).toString()));
        const QVariant value = CoerceProperty(*p, args.value(2));
        // The sessions before the change, put back when a rule breaks or saving fails.
        const QList<SessionConfig> before = m_config.sessions;
        int count = 0;
        for (SessionConfig& s : m_config.sessions)
            if (instance <= 0 || s.instance() == instance) {
                s.values.insert(p->name, value);
                ++count;
            }
        // The configuration's own rules: what zolhub would not start with,
        // it does not take while it runs either.
        QString fault = count > 0 ? SessionValueFault(p->name, value) : QString();
        if (fault.isEmpty())
            fault = SharedSessionValueFault(m_config.sessions);
        if (!fault.isEmpty()) {
            m_config.sessions = before;
            vb::Raise(vb::ErrInvalidCall, kSource, QStringLiteral("%1 was left as it was: %2").arg(p->name, fault));
        }
        // Only secrets and the instance number are persisted; without a saveState the change is
        // just marked for a later save.
        if (count > 0 && (IsSecretName(p->name) || p->name == QLatin1String("lngHUBInstanceID"))) {
            if (!saveState) {
                m_stateChanged = true;
            } else if (const QString why = saveState(); !why.isEmpty()) {
                m_config.sessions = before;
                const QString text = QStringLiteral("%1; %2 was left as it was").arg(why, p->name);
                if (problem)
                    problem(text);
                vb::Raise(vb::ErrPathFileAccess, kSource, text);
            }
        }
        return count;
    }
    if (member == QLatin1String("admitted"))
        return int(admittedClients(instance).size());
    noMember(QStringLiteral("control"), member);
}

QJsonObject HubCore::StateJson() const
{
    QJsonArray sessions;
    for (const SessionConfig& s : m_config.sessions) {
        // Each session gives its instance and five texts; an unset text comes out empty.
        QJsonObject o{{QStringLiteral("lngHUBInstanceID"), s.instance()}};
        for (const char* name :
             {"strSessionID", "strKeyString1", "strKeyString2", "strBeginSentinel", "strEndSentinel"})
            o.insert(QLatin1String(name), s.values.value(QLatin1String(name)).toString());
        sessions.append(o);
    }
    return QJsonObject{{QStringLiteral("sessions"), sessions}};
}

// ---- Master-file extracts ----------------------------------------------------

namespace {

using Row = QMap<QString, QString>;

QString cut(const QString& s, int start, int length)
{
    // The start is 1-based, below 1 counts as 1, and a length of 0 or less runs to the end:
    // cut("ABCDEF",0,2) gives "AB", cut("ABCDEF",3,0) gives "CDEF".
    const int from = qMax(start, 1) - 1;
    return length > 0 ? s.mid(from, length) : s.mid(from);
}

// A pattern of zeros pads a whole number with leading zeros; any other text
// passes unchanged.
QString formatted(const QString& text, const QString& pattern)
{
    if (pattern.isEmpty() || !std::all_of(pattern.begin(), pattern.end(), [](QChar ch) { return ch == u'0'; }))
        return text;
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // "42" with pattern "0000" gives "0042"; a negative or non-numeric text is unchanged, and a
    // number longer than the pattern is not cut, so "12345" with "000" stays "12345".
    return ok && n >= 0 ? QString::number(n).rightJustified(pattern.size(), u'0') : text;
}

double leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int end = 0;
    while (end < t.size() && (t.at(end).isDigit() || t.at(end) == u'.' || (end == 0 && (t.at(0) == u'-' || t.at(0) == u'+'))))
        ++end;
    return t.left(end).toDouble();
}

QString display(const Row& row, const udtListDisplay& d)
{
    const struct {
        const QString& field;
        qint32 start, len;
        const QString& delimiter;
        const QString& format;
    } groups[] = {{d.FieldName1, d.Start1, d.Len1, d.Delimiter1, d.Format1},
                  {d.FieldName2, d.Start2, d.Len2, d.Delimiter2, d.Format2},
                  {d.FieldName3, d.Start3, d.Len3, d.Delimiter3, d.Format3},
                  {d.FieldName4, d.Start4, d.Len4, d.Delimiter4, d.Format4}};
    QString out;
    // Groups with an empty field name are skipped; each used group adds its delimiter, even the
    // last, so ID "7" with format "000" and delimiter " - " then NAME "Oak" gives "007 - Oak" plus
    // the second delimiter.
    for (const auto& g : groups)
        if (!g.field.isEmpty())
            out += formatted(cut(row.value(g.field), g.start, g.len), g.format) + g.delimiter;
    return out;
}

QString text(const ZOLCollectionPtr& p, const QString& k)
{
    // An absent key reads as empty text.
    return p->Exists(k) ? p->Item(k).toString() : QString();
}

}  // namespace

ZOLCollectionPtr ExtractMasterFile(const HubConfig& config, const ZOLCollectionPtr& p)
{
    if (!p || text(p, "MFName").isEmpty())
        vb::Raise(vb::ErrInvalidCall, kSource, QStringLiteral("The extract names no master file (MFName)"));
    // The suffix is appended before look-up, and the name must match a configured master file
    // exactly.
    const QString name = text(p, "MFName") + text(p, "MFNameSuffix");
    if (!config.masterFiles.contains(name))
        vb::Raise(vb::ErrFileNotFound, kSource, QStringLiteral("No master file named %1").arg(name));

    QList<udtSelection> selections;
    std::optional<udtListDisplay> list;
    std::optional<udtListDisplay> tags;
    // Items are read by position: every udtSelection counts whatever its key, while a display
    // layout counts only under the key ListFields or TagFields, a later one replacing an earlier.
    for (int i = 1; i <= p->Count(); ++i) {
        const QVariant v = p->Item(i);
        if (v.metaType() == QMetaType::fromType<udtSelection>())
            selections << v.value<udtSelection>();
        else if (v.metaType() == QMetaType::fromType<udtListDisplay>()
                 && p->Key(i).compare(QLatin1String("ListFields"), Qt::CaseInsensitive) == 0)
            list = v.value<udtListDisplay>();
        else if (v.metaType() == QMetaType::fromType<udtListDisplay>()
                 && p->Key(i).compare(QLatin1String("TagFields"), Qt::CaseInsensitive) == 0)
            tags = v.value<udtListDisplay>();
    }

    QList<Row> rows;
    for (const Row& row : config.masterFiles.value(name)) {
        // A row is kept only when every selection holds, so with no selections every row is kept.
        const bool selected = std::all_of(selections.begin(), selections.end(), [&](const udtSelection& s) {
            // Both sides are cut and formatted alike: a field "2401" with position 1, length 2 and
            // select value "24" is equal, and EqualToValue false asks that the two differ instead.
            const bool equal = formatted(cut(row.value(s.FieldName), s.PosInField, s.Length), s.Format)
                               == formatted(s.SelectValue, s.Format);
            return equal == s.EqualToValue;
        });
        if (selected)
            rows << row;
    }

    struct SortKey {
        QString field;
        bool alpha;
        bool ascending;
    };
    QList<SortKey> keys;
    // Up to three sort keys; an empty name or "NO VALUE!" skips that slot, and SortAlpha or
    // SortASC of "No" makes the key numeric or descending, anything else leaving it alphabetic and
    // ascending.
    for (int n = 1; n <= 3; ++n) {
        const QString field = text(p, QStringLiteral("SortFieldName%1").arg(n));
        if (field.isEmpty() || field == QLatin1String("NO VALUE!"))
            continue;
        const auto no = [&](const char* prefix) {
            return text(p, QLatin1String(prefix) + QString::number(n))
                       .compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
        };
        keys.append({field, !no("SortAlpha"), !no("SortASC")});
    }
    // The stable sort keeps file order among rows that tie on every key.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        for (const SortKey& k : keys) {
            const QString x = a.value(k.field);
            const QString y = b.value(k.field);
            const int c = k.alpha ? QString::compare(x, y)
                                  : (leadingNumber(x) < leadingNumber(y) ? -1 : leadingNumber(x) > leadingNumber(y));
            if (c != 0)
                return k.ascending ? c < 0 : c > 0;
        }
        return false;
    });

    const QString keyField = text(p, "KeyFieldName");
    // The item text falls back to the key field, then the first sort field, and is empty when
    // neither is given.
    const QString fallbackField = !keyField.isEmpty() ? keyField : keys.isEmpty() ? QString() : keys.first().field;
    auto out = ZOLCollection::New();
    QStringList items;
    QStringList tagTexts;
    for (const Row& row : rows) {
        auto record = ZOLCollection::New();
        // Each row becomes a keyed set of its fields by field name.
        for (auto it = row.begin(); it != row.end(); ++it)
            record->Add(it.value(), it.key());
        const QString key = keyField.isEmpty() ? QString() : row.value(keyField);
        const bool reserved = key.compare(QLatin1String("ITEM_DATA"), Qt::CaseInsensitive) == 0
                              || key.compare(QLatin1String("TAG_DATA"), Qt::CaseInsensitive) == 0;
        // A row whose key is ITEM_DATA, TAG_DATA or already used is added without a key: two rows
        // keyed "A" give the first under "A" and the second by position only.
        out->Add(QVariant::fromValue(record), reserved || out->Exists(key) ? QString() : key);
        items << (list ? display(row, *list) : row.value(fallbackField));
        // Without TagFields each tag text repeats the row's item text.
        tagTexts << (tags ? display(row, *tags) : items.last());
    }
    // The two text lists are added after all the records, under the keys ReturnMFAsArray reads.
    out->Add(items, QStringLiteral("ITEM_DATA"));
    out->Add(tagTexts, QStringLiteral("TAG_DATA"));
    return out;
}

}  // namespace zol::hub
