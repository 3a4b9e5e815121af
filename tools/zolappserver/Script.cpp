/*
 * Turns a JSON script into rules and reply steps, and picks the steps that answer a command
 * header. Parse() reads each rule's match object into field-index/text pairs or a message prefix.
 * It reads the rule's replies through parseSteps() and parseStep(), and the optional default into
 * the fallback. answer() returns the steps of the first rule whose fields all match, else the
 * fallback when there is one, else nullptr. Default() parses the built-in demo script the same
 * way.
 */
#include "Script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "protocol/WireCodec.h"

namespace zas {

namespace {

// The demo: a stress step for cmd 02, and a three-part chain for status 06. It also has 25
// generated records, ten to a reply, for cmd 03, an error for cmd 04, and a plain success for
// everything else.
const char* const kDefaultScript = R"({
  "rules": [
    { "match": { "cmd": "02" }, "replies": [ { "stress": true } ] },
    { "match": { "status": "06" }, "replies": [ { "chain": [
        { "status": "06", "text": "First part of the answer" },
        { "status": "06", "text": "Second part of the answer" },
        { "status": "03", "text": "Last part of the answer" } ] } ] },
    { "match": { "cmd": "03" }, "replies": [ { "data": {
        "recSize": 20, "count": 25, "perReply": 10, "pattern": "RECORD {n}" } } ] },
    { "match": { "cmd": "04" }, "replies": [
        { "status": "04", "text": "Command 04 is answered with an error by the demo script" } ] }
  ],
  "default": [ { "status": "00", "text": "Command processed" } ]
})";

// Every step is one JSON object; the first key that names a kind decides.
bool parseStep(const QJsonValue& v, Step& s, QString& error, bool inChain)
{
    if (!v.isObject()) {
        error = QStringLiteral("a reply step must be an object");
        return false;
    }
    const QJsonObject o = v.toObject();
    // A missing or non-integer delayMs reads as 0.
    s.delayMs = o.value(QStringLiteral("delayMs")).toInt(0);
    if (s.delayMs < 0) {
        error = QStringLiteral("delayMs must not be negative");
        return false;
    }
    // The order of these tests is the precedence: an object with both close and chain is a Close
    // step. An object with none of these keys is a Reply.
    if (o.value(QStringLiteral("close")).toBool()) {
        s.kind = Step::Close;
    } else if (o.value(QStringLiteral("silence")).toBool()) {
        s.kind = Step::Silence;
    } else if (o.value(QStringLiteral("stress")).toBool()) {
        s.kind = Step::Stress;
    } else if (o.contains(QStringLiteral("chain"))) {
        // Chains nest one level only; inner steps are parsed with inChain true, so a chain inside
        // them is refused.
        if (inChain) {
            error = QStringLiteral("a chain cannot hold another chain");
            return false;
        }
        s.kind = Step::Chain;
        const QJsonArray items = o.value(QStringLiteral("chain")).toArray();
        if (items.isEmpty()) {
            error = QStringLiteral("a chain needs at least one step");
            return false;
        }
        for (const auto& item : items) {
            Step c;
            if (!parseStep(item, c, error, true))
                return false;
            s.chain.append(c);
        }
    } else if (o.contains(QStringLiteral("data"))) {
        s.kind = Step::Data;
        // A data value that is not an object reads as an empty one, which then fails the recSize
        // check.
        const QJsonObject d = o.value(QStringLiteral("data")).toObject();
        s.dataRecSize = d.value(QStringLiteral("recSize")).toInt(0);
        s.perReply = d.value(QStringLiteral("perReply")).toInt(0);
        s.startText = d.value(QStringLiteral("start")).toString(QStringLiteral("Start of data"));
        s.closingText = d.value(QStringLiteral("closing")).toString(QStringLiteral("End of data"));
        if (s.dataRecSize <= 0 || s.perReply < 0) {
            error = QStringLiteral("data needs a recSize above 0 and a perReply of 0 or more");
            return false;
        }
        // Listed records come first, then count generated ones. Pattern RECORD {n} with count 25
        // adds RECORD 000001 to RECORD 000025, since {n} is the number zero-padded to six digits.
        QStringList raw;
        for (const auto& r : d.value(QStringLiteral("records")).toArray())
            raw.append(r.toString());
        const int count = d.value(QStringLiteral("count")).toInt(0);
        const QString pattern = d.value(QStringLiteral("pattern")).toString(QStringLiteral("REC{n}"));
        for (int i = 1; i <= count; ++i)
            raw.append(QString(pattern).replace(QStringLiteral("{n}"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))));
        // Each record is padded with spaces or cut to exactly dataRecSize characters. With recSize
        // 20, RECORD 000001 (13 characters) gains seven spaces.
        for (const QString& r : raw)
            s.records.append(r.leftJustified(s.dataRecSize, QLatin1Char(' '), true));
    } else {
        s.kind = Step::Reply;
        s.cmd = o.value(QStringLiteral("cmd")).toString();
        s.status = o.value(QStringLiteral("status")).toString();
        s.text = o.value(QStringLiteral("text")).toString();
        s.recSize = o.value(QStringLiteral("recSize")).toString();
        s.numRecs = o.value(QStringLiteral("numRecs")).toString();
        // The status is the one field a reply step must carry; an empty cmd stands for the
        // command's own code.
        if (s.status.isEmpty()) {
            error = QStringLiteral("a reply step needs a status (or one of close, silence, stress, chain, data)");
            return false;
        }
    }
    // Checked for every kind, so a data step's start and closing texts are covered as well as a
    // reply's fields. Fields a kind does not set stay empty and pass; chain members were checked
    // in their own calls.
    for (const QString* t : {&s.cmd, &s.status, &s.text, &s.recSize, &s.numRecs, &s.startText, &s.closingText})
        if (zol::wire::FirstNonLatin1(*t) >= 0) {
            error = QStringLiteral("a reply step holds text outside Latin-1");
            return false;
        }
    return true;
}

// Stops at the first bad step. error then holds that step's reason, and out keeps the steps
// appended before it.
bool parseSteps(const QJsonValue& v, QList<Step>& out, QString& error)
{
    if (!v.isArray()) {
        error = QStringLiteral("replies must be a list");
        return false;
    }
    for (const auto& item : v.toArray()) {
        Step s;
        if (!parseStep(item, s, error, false))
            return false;
        out.append(s);
    }
    return true;
}

}  // namespace

bool Rule::matches(const zol::CommandHeader& h) const
{
    // Field indexes come from CommandFieldNames() in Parse. A rule with no fields and no prefix
    // matches every command.
    const QStringList f = h.toFields();
    for (const auto& [index, value] : fields)
        if (f[index] != value)
            return false;
    // The prefix test is case-sensitive, and an empty prefix matches any message.
    return !hasPrefix || h.Message.startsWith(messagePrefix);
}

const QList<Step>* Script::answer(const zol::CommandHeader& h) const
{
    // Rules are tried in script order and the first match wins, so a broad rule placed early hides
    // the later ones.
    for (const Rule& r : rules)
        if (r.matches(h))
            return &r.steps;
    // A script whose default is an empty list still yields a non-null pointer, to no steps. This
    // differs from the nullptr given when default is absent.
    return hasFallback ? &fallback : nullptr;
}

Script Script::Parse(const QByteArray& json, QString& error)
{
    Script s;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // On failure the partly filled Script is returned, so callers must test error rather than the
    // result.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("not a JSON object (offset %1: %2)").arg(pe.offset).arg(pe.errorString());
        return s;
    }
    const QJsonObject root = doc.object();
    const QStringList& names = zol::wire::CommandFieldNames();
    const QJsonArray rules = root.value(QStringLiteral("rules")).toArray();
    // A rule that is not an object reads as an empty one, with no fields and no replies, which
    // parseSteps refuses.
    for (int i = 0; i < rules.size(); ++i) {
        const QJsonObject ro = rules[i].toObject();
        Rule r;
        const QJsonObject match = ro.value(QStringLiteral("match")).toObject();
        for (auto it = match.begin(); it != match.end(); ++it) {
            // MessagePrefix is taken before the field-name lookup.
            if (it.key() == QLatin1String("MessagePrefix")) {
                r.hasPrefix = true;
                r.messagePrefix = it.value().toString();
                continue;
            }
            const int index = int(names.indexOf(it.key()));
            if (index < 0) {
                error = QStringLiteral("rule %1: \"%2\" is not a command field").arg(i + 1).arg(it.key());
                return s;
            }
            // Values are compared as strings; a non-string JSON value such as a number becomes an
            // empty string here.
            r.fields.append({index, it.value().toString()});
        }
        if (!parseSteps(ro.value(QStringLiteral("replies")), r.steps, error)) {
            // Prefixes the step's reason with the 1-based rule number, e.g. rule 3: delayMs must
            // not be negative.
            error = QStringLiteral("rule %1: %2").arg(i + 1).arg(error);
            return s;
        }
        s.rules.append(r);
    }
    if (root.contains(QStringLiteral("default"))) {
        s.hasFallback = true;
        if (!parseSteps(root.value(QStringLiteral("default")), s.fallback, error)) {
            error = QStringLiteral("default: %1").arg(error);
            return s;
        }
    }
    // A missing key reads as 0, which means the link is never closed after a count of frames.
    s.closeAfterFrames = root.value(QStringLiteral("closeAfterFrames")).toInt(0);
    return s;
}

const char* Script::DefaultJson()
{
    return kDefaultScript;
}

Script Script::Default()
{
    QString error;
    Script s = Parse(QByteArray(kDefaultScript), error);
    // Checked in debug builds only; a parse failure would otherwise return a partial script.
    Q_ASSERT(error.isEmpty());
    return s;
}

}  // namespace zas
