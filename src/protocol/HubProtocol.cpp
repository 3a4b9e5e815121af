/*
 * Converts values between Qt variants and the session server's JSON, frames JSON objects for the
 * wire and masks secrets in a copy of a call for the journal. EncodeValue and DecodeValue handle
 * plain values, keyed sets (objects tagged $set that hold [key, value] pairs) and four record
 * types (objects tagged $record, described by field tables), in both directions. EncodeArgs and
 * DecodeArgs apply them to argument arrays. EncodeFrame puts each object's length in four
 * big-endian bytes before its compact JSON, and FrameReader buffers bytes across feeds until whole
 * frames have arrived. Malformed input raises ProtocolError; a value that cannot be encoded raises
 * a type mismatch.
 */
#include "protocol/HubProtocol.h"

#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <functional>

#include "runtime/AppError.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"

namespace zol::hub {

namespace {

// These two reserved keys mark an object as a keyed set or a record; DecodeValue refuses any other
// object.
const QString kSetTag = QStringLiteral("$set");
const QString kRecordTag = QStringLiteral("$record");

// One field of a record: a text, a 32-bit number or a flag.
template <class R>
struct FieldDef {
    // The T, N and F builders below set exactly one of the three member pointers; encodeRecord
    // takes the flag when the text and number pointers are both null.
    const char* name;
    QString R::*text = nullptr;
    qint32 R::*number = nullptr;
    bool R::*flag = nullptr;
};

// Short builders for the field tables: T for a text, N for a 32-bit number and F for a flag.
template <class R>
FieldDef<R> T(const char* n, QString R::*m) { return {n, m, nullptr, nullptr}; }
template <class R>
FieldDef<R> N(const char* n, qint32 R::*m) { return {n, nullptr, m, nullptr}; }
template <class R>
FieldDef<R> F(const char* n, bool R::*m) { return {n, nullptr, nullptr, m}; }

using namespace DEDaru;

// Each table is built once, on first use. The same table serves encoding and decoding, so a field
// added here travels both ways under the name given.
const QList<FieldDef<udtSettingsEntry>>& settingsFields()
{
    using R = udtSettingsEntry;
    static const QList<FieldDef<R>> f = {T("UserID", &R::UserID), T("AppID", &R::AppID), T("ModID", &R::ModID),
                                         T("Section", &R::Section), T("Key", &R::Key), T("Value", &R::Value),
                                         T("Desc", &R::Desc)};
    return f;
}

const QList<FieldDef<udtSelection>>& selectionFields()
{
    using R = udtSelection;
    static const QList<FieldDef<R>> f = {T("FieldName", &R::FieldName), T("SelectValue", &R::SelectValue),
                                         N("PosInField", &R::PosInField), N("Length", &R::Length),
                                         T("Format", &R::Format), F("EqualToValue", &R::EqualToValue)};
    return f;
}

const QList<FieldDef<udtListDisplay>>& listDisplayFields()
{
    using R = udtListDisplay;
    static const QList<FieldDef<R>> f = {
        T("FieldName1", &R::FieldName1), N("Start1", &R::Start1), N("Len1", &R::Len1),
        T("Delimiter1", &R::Delimiter1), T("Format1", &R::Format1),
        T("FieldName2", &R::FieldName2), N("Start2", &R::Start2), N("Len2", &R::Len2),
        T("Delimiter2", &R::Delimiter2), T("Format2", &R::Format2),
        T("FieldName3", &R::FieldName3), N("Start3", &R::Start3), N("Len3", &R::Len3),
        T("Delimiter3", &R::Delimiter3), T("Format3", &R::Format3),
        T("FieldName4", &R::FieldName4), N("Start4", &R::Start4), N("Len4", &R::Len4),
        T("Delimiter4", &R::Delimiter4), T("Format4", &R::Format4)};
    return f;
}

const QList<FieldDef<UsersecItem>>& usersecFields()
{
    using R = UsersecItem;
    static const QList<FieldDef<R>> f = {T("Program", &R::Program), T("parms", &R::parms)};
    return f;
}

template <class R>
QJsonObject encodeRecord(const char* typeName, const R& r, const QList<FieldDef<R>>& fields)
{
    QJsonObject o;
    // The tag names the type, and DecodeValue uses it to pick the table. Every field in the table
    // is written, empty texts and zeros included.
    o.insert(kRecordTag, QString::fromLatin1(typeName));
    for (const auto& f : fields) {
        const QString n = QString::fromLatin1(f.name);
        if (f.text)
            o.insert(n, r.*(f.text));
        else if (f.number)
            o.insert(n, r.*(f.number));
        else
            o.insert(n, r.*(f.flag));
    }
    return o;
}

template <class R>
QVariant decodeRecord(const QJsonObject& o, const QList<FieldDef<R>>& fields)
{
    // The record starts default-constructed, so a field missing from the object keeps its default.
    R r;
    // The tag counts as a known key, so it is not reported as an unknown field below.
    QSet<QString> known{kRecordTag};
    for (const auto& f : fields) {
        const QString n = QString::fromLatin1(f.name);
        known.insert(n);
        if (!o.contains(n))
            continue;  // a field left out keeps its empty value
        const QJsonValue v = o.value(n);
        if (f.text && v.isString()) {
            r.*(f.text) = v.toString();
        } else if (f.number && v.isDouble() && v.toDouble() == std::floor(v.toDouble())
                   && v.toDouble() >= -2147483648.0 && v.toDouble() <= 2147483647.0) {
            // Numbers arrive as JSON doubles, and only whole values within qint32's range are
            // taken. For example, 7 is taken, while 7.5 and 3000000000 raise ProtocolError.
            r.*(f.number) = qint32(v.toDouble());
        } else if (f.flag && v.isBool()) {
            r.*(f.flag) = v.toBool();
        } else {
            throw ProtocolError(QStringLiteral("field %1 of record %2 has the wrong form")
                                    .arg(n, o.value(kRecordTag).toString()));
        }
    }
    // Any key outside the table, such as a misspelled field, fails the whole record instead of
    // being ignored.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            throw ProtocolError(QStringLiteral("record %1 has no field %2")
                                    .arg(o.value(kRecordTag).toString(), it.key()));
    return QVariant::fromValue(r);
}

// JSON has one number type. A whole value comes back as int when it fits 32 bits, and as qlonglong
// up to 2^53 in magnitude, where a double still holds every integer. Anything else stays a double.
// For example, 42.0 gives int 42, 5e9 gives qlonglong 5000000000, and 1e20 and 2.5 stay doubles.
QVariant decodeNumber(double d)
{
    if (std::isfinite(d) && d == std::floor(d)) {
        if (d >= -2147483648.0 && d <= 2147483647.0)
            return int(d);
        if (std::abs(d) <= 9007199254740992.0)
            return qlonglong(d);
    }
    return d;
}

}  // namespace

QJsonValue EncodeValue(const QVariant& v)
{
    const QMetaType t = v.metaType();
    // An invalid variant becomes JSON null, which DecodeValue turns back into an invalid variant.
    if (!v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (t.id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every listed integer kind is sent as a JSON number through toLongLong. On the way back,
        // decodeNumber picks the type by value, so a short 5 returns as int.
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QString& s : v.toStringList())
            a.append(s);
        return a;
    }
    // A nested list is encoded item by item through EncodeArgs, which calls back into this
    // function.
    case QMetaType::QVariantList:
        return EncodeArgs(v.toList());
    default:
        break;
    }
    // A collection becomes an object with one $set key, read through its 1-based Count, Key and
    // Item; its values are encoded recursively.
    if (t == QMetaType::fromType<ZOLCollectionPtr>()) {
        const ZOLCollectionPtr c = v.value<ZOLCollectionPtr>();
        if (!c)
            return QJsonValue(QJsonValue::Null);
        QJsonArray items;
        for (int i = 1; i <= c->Count(); ++i)
            items.append(QJsonArray{c->Key(i), EncodeValue(c->Item(i))});
        return QJsonObject{{kSetTag, items}};
    }
    if (t == QMetaType::fromType<udtSettingsEntry>())
        return encodeRecord("udtSettingsEntry", v.value<udtSettingsEntry>(), settingsFields());
    if (t == QMetaType::fromType<udtSelection>())
        return encodeRecord("udtSelection", v.value<udtSelection>(), selectionFields());
    if (t == QMetaType::fromType<udtListDisplay>())
        return encodeRecord("udtListDisplay", v.value<udtListDisplay>(), listDisplayFields());
    if (t == QMetaType::fromType<UsersecItem>())
        return encodeRecord("UsersecItem", v.value<UsersecItem>(), usersecFields());
    // Any type not handled above ends here with a type mismatch naming the type.
    vb::Raise(vb::ErrTypeMismatch, QStringLiteral("DEDaru"),
              QStringLiteral("A value of type %1 cannot be passed to the session server")
                  .arg(QString::fromLatin1(t.name())));
}

QJsonArray EncodeArgs(const QVariantList& args)
{
    QJsonArray a;
    for (const QVariant& v : args)
        a.append(EncodeValue(v));
    return a;
}

QVariant DecodeValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return decodeNumber(v.toDouble());
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        // all_of holds for an empty array, so [] decodes as an empty QStringList. A mix such as
        // ["a", 1] becomes a QVariantList.
        const bool allTexts = std::all_of(a.begin(), a.end(), [](const QJsonValue& e) { return e.isString(); });
        if (allTexts) {
            QStringList l;
            for (const QJsonValue& e : a)
                l << e.toString();
            return l;
        }
        return DecodeArgs(a);
    }
    // An object leaves the switch for the set and record checks below; an undefined value is
    // refused.
    case QJsonValue::Object:
        break;
    default:
        throw ProtocolError(QStringLiteral("undefined value"));
    }
    const QJsonObject o = v.toObject();
    // An object is a set only when $set, holding an array, is its sole key. $set beside other keys
    // falls through and, without a known $record tag, is refused.
    if (o.size() == 1 && o.value(kSetTag).isArray()) {
        auto c = ZOLCollection::New();
        for (const QJsonValue& item : o.value(kSetTag).toArray()) {
            const QJsonArray pair = item.toArray();
            // toArray gives an empty pair for an item that is not an array, and that item is
            // refused here. Keys must be texts, while values may be anything DecodeValue takes.
            if (!item.isArray() || pair.size() != 2 || !pair.at(0).isString())
                throw ProtocolError(QStringLiteral("a keyed set item is not a [key, value] pair"));
            try {
                c->Add(DecodeValue(pair.at(1)), pair.at(0).toString());
            } catch (const vb::AppError&) {
                throw ProtocolError(QStringLiteral("a keyed set holds a key twice"));
            }
        }
        return QVariant::fromValue(c);
    }
    // A missing tag, or one that is not a text, reads as an empty type and reaches the final
    // refusal.
    const QString type = o.value(kRecordTag).toString();
    if (type == QLatin1String("udtSettingsEntry"))
        return decodeRecord(o, settingsFields());
    if (type == QLatin1String("udtSelection"))
        return decodeRecord(o, selectionFields());
    if (type == QLatin1String("udtListDisplay"))
        return decodeRecord(o, listDisplayFields());
    if (type == QLatin1String("UsersecItem"))
        return decodeRecord(o, usersecFields());
    throw ProtocolError(QStringLiteral("an object that is neither a keyed set nor a known record"));
}

QVariantList DecodeArgs(const QJsonValue& args)
{
    // A missing or null args field means no arguments.
    if (args.isUndefined() || args.isNull())
        return {};
    if (!args.isArray())
        throw ProtocolError(QStringLiteral("arguments are not an array"));
    QVariantList l;
    for (const QJsonValue& a : args.toArray())
        l << DecodeValue(a);
    return l;
}

QByteArray EncodeFrame(const QJsonObject& frame)
{
    const QByteArray body = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    // One block of the frame's own size: a frame that waits to be sent holds
    // what it counts, not the next power of two that appending would make.
    QByteArray out;
    out.reserve(4 + body.size());
    out.resize(4);
    // The first four bytes carry the body's length, most significant byte first; for example, a
    // 300-byte body is preceded by 00 00 01 2C.
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out.append(body);
    return out;
}

QList<QJsonObject> FrameReader::feed(QByteArrayView bytes)
{
    m_buffer += bytes;
    QList<QJsonObject> frames;
    while (m_buffer.size() >= 4) {
        // The length is checked before the body has arrived, so a bad length fails at once without
        // waiting for that many bytes. Zero is refused because an empty body is no JSON object.
        const quint32 size = qFromBigEndian<quint32>(m_buffer.constData());
        if (size == 0 || size > kMaxFrameBytes)
            throw ProtocolError(QStringLiteral("frame of %1 bytes").arg(size));
        // An incomplete frame stays buffered for the next feed, and the frames completed before it
        // in this feed are returned.
        if (quint32(m_buffer.size()) < 4 + size)
            break;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(m_buffer.mid(4, size), &err);
        // The frame's bytes leave the buffer before they are checked, so a parse failure throws
        // with the buffer already past that frame.
        m_buffer.remove(0, 4 + size);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            throw ProtocolError(QStringLiteral("frame is not a JSON object"));
        frames << doc.object();
    }
    // A big unfinished frame is kept in one block of the size it declared,
    // which is what its reader counts, rather than in a buffer that grew by
    // doubling to up to twice that; and the room a big frame took goes once
    // it is done.
    constexpr qint64 kSlack = 64 * 1024;
    // want is the full size of a frame that has begun, or else what is buffered. For example,
    // 20000 bytes of a frame that declares 1000000 give want 1000004, and a smaller capacity is
    // replaced by one block of that size. Once the frame is done and the buffer is empty, want is
    // 0, and a capacity above 65536 is given back.
    const qint64 want = qMax(partialFrameBytes(), qint64(m_buffer.size()));
    if ((want > kSlack && m_buffer.capacity() < want) || m_buffer.capacity() > want + kSlack) {
        QByteArray fit;
        fit.reserve(want);
        fit.append(m_buffer);
        m_buffer = std::move(fit);
    }
    return frames;
}

qint64 FrameReader::partialFrameBytes() const
{
    // With fewer than four bytes the declared size is not known yet, so only what is buffered
    // counts.
    if (m_buffer.size() < 4)
        return m_buffer.size();
    return 4 + qint64(qFromBigEndian<quint32>(m_buffer.constData()));
}

bool IsSecretName(const QString& name)
{
    // Names are compared in lower case, so SID and strSessionID match as well.
    static const QSet<QString> secrets = {
        QStringLiteral("strsessionid"),     QStringLiteral("strcmdsessionid"), QStringLiteral("strkeystring1"),
        QStringLiteral("strkeystring2"),    QStringLiteral("strbeginsentinel"), QStringLiteral("strendsentinel"),
        QStringLiteral("strsecurityparms"), QStringLiteral("strpasswordkey1"),  QStringLiteral("strpasswordkey2"),
        QStringLiteral("strwebapiauth"),    QStringLiteral("sid"),              QStringLiteral("parms"),
    };
    return secrets.contains(name.toLower());
}

namespace {

// A text of the journal: its first kJournalChars characters and, of a
// longer one, its length. A call may carry megabytes in one item, which
// written whole (and escaped) would cost the hub many times that.
constexpr qsizetype kJournalChars = 1000;
QJsonValue journalText(const QJsonValue& v)
{
    // Values that are not texts pass unchanged, and so do texts of at most 1000 characters.
    if (!v.isString())
        return v;
    const QString text = v.toString();
    if (text.size() <= kJournalChars)
        return v;
    // For example, a 5000-character text becomes its first 1000 characters followed by " ...
    // (first 1000 of 5000 characters)".
    return text.first(kJournalChars) +
           QStringLiteral(" ... (first %1 of %2 characters)").arg(kJournalChars).arg(text.size());
}

// Every depth: a keyed set or a record may sit in an array, a set or an
// array inside those, and so on. The journal sees the call before it is
// checked, so ill-formed items (a pair of three, a plain object) are masked
// by the same rule.
QJsonValue maskedValue(const QJsonValue& v)
{
    if (v.isString())
        return journalText(v);
    // Arrays are masked item by item; numbers, flags and null pass as they are.
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (auto it = a.begin(); it != a.end(); ++it)
            *it = maskedValue(*it);
        return a;
    }
    if (!v.isObject())
        return v;
    QJsonObject o = v.toObject();
    // The journal copy of a set keeps only its $set key. A pair whose key is a secret name has
    // every element after the key masked; every other element is masked recursively, so nested
    // sets and records are reached.
    if (o.contains(kSetTag)) {
        QJsonArray items;
        for (const QJsonValue& item : o.value(kSetTag).toArray()) {
            QJsonArray pair = item.toArray();
            // An item that is not an array gives an empty pair, which is neither secret nor
            // changed, and the item itself is masked recursively below.
            const bool secret = !pair.isEmpty() && IsSecretName(pair.at(0).toString());
            for (qsizetype k = 1; k < pair.size(); ++k)
                pair[k] = secret ? QJsonValue(kMask) : maskedValue(pair.at(k));
            items.append(item.isArray() ? QJsonValue(pair) : maskedValue(item));
        }
        return QJsonObject{{kSetTag, items}};
    }
    // Any other object, a record or not, has each secret-named field masked, such as the parms
    // field of a UsersecItem, and every other field masked recursively.
    for (auto it = o.begin(); it != o.end(); ++it)
        *it = IsSecretName(it.key()) ? QJsonValue(kMask) : maskedValue(*it);
    return o;
}

}  // namespace

QJsonObject MaskedCall(const QJsonObject& call)
{
    QJsonObject out = call;
    const QString member = call.value(QStringLiteral("member")).toString();
    QJsonArray args = call.value(QStringLiteral("args")).toArray();
    // Every argument of the admission call is masked, whatever it holds; the member name is
    // compared without regard to case.
    const bool admission = member.compare(QLatin1String("SetNormalProgramInstanceID"), Qt::CaseInsensitive) == 0;
    for (int i = 0; i < args.size(); ++i) {
        // A secret member's value is its argument; a control "set" names the
        // member in its second argument and carries the value in its third.
        const bool secretArg = admission || IsSecretName(member)
                               || (member == QLatin1String("set") && i == 2 && args.size() > 1
                                   && IsSecretName(args.at(1).toString()));
        // For example, a "set" call with arguments [x, "strSessionID", v] masks only v, while x
        // and the name go through maskedValue. Any argument of a secret-named member is masked.
        args[i] = secretArg ? QJsonValue(kMask) : maskedValue(args.at(i));
    }
    // Top-level texts of the frame, such as the member name, are cut like any long text. The args
    // array passes through journalText unchanged and is replaced just below.
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = journalText(*it);
    // A call without args gets no args key added.
    if (call.contains(QStringLiteral("args")))
        out.insert(QStringLiteral("args"), args);
    return out;
}

}  // namespace zol::hub
