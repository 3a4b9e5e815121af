#pragma once
// The session server's wire form (docs/session-protocol.md): frames of a
// 4-byte big-endian length and a UTF-8 JSON object, and the typed values
// they carry (texts, numbers, flags, arrays, keyed sets and the server's
// records). Shared by the program's client and the zolhub stand-in.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace zol::hub {

// A frame may not be larger than this; a bigger one is a protocol error.
inline constexpr qint64 kMaxFrameBytes = 16 * 1024 * 1024;

// What a secret looks like in a journal or a message: it reveals neither the
// value nor its length.
inline const QString kMask = QStringLiteral("********");

// A frame or value that breaks the protocol. The link that carried it is
// closed.
class ProtocolError : public std::runtime_error {
public:
    explicit ProtocolError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// ---- Values ------------------------------------------------------------------

// A value that the protocol cannot carry raises 13 (type mismatch).
QJsonValue EncodeValue(const QVariant& v);
QJsonArray EncodeArgs(const QVariantList& args);
// Throws ProtocolError for anything outside the protocol's value forms.
QVariant DecodeValue(const QJsonValue& v);
QVariantList DecodeArgs(const QJsonValue& args);

// ---- Frames ------------------------------------------------------------------

QByteArray EncodeFrame(const QJsonObject& frame);

// Cuts a byte stream into frames. Bytes may come split or joined in any way.
class FrameReader {
public:
    // Throws ProtocolError on a frame that is empty, too large or not a JSON
    // object; the reader is then unusable, as is the link.
    QList<QJsonObject> feed(QByteArrayView bytes);
    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }
    // What the unfinished frame will hold once whole (its full size when its
    // length has come, else the bytes so far); 0 between frames.
    qint64 partialFrameBytes() const;

private:
    QByteArray m_buffer;
};

// ---- Secrets -----------------------------------------------------------------

// Members and keys whose values are secrets of the session (identifiers,
// keys, sentinels, security parameters, password keys, web authorisation).
bool IsSecretName(const QString& name);

// A copy of a call frame fit for a journal: the session identifier given for
// admission, values of secret members and set items under secret keys are
// replaced by the mask, and a text longer than 1,000 characters by its start
// and its length.
QJsonObject MaskedCall(const QJsonObject& call);

}  // namespace zol::hub
