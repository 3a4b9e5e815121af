// The session protocol's frame reader and value forms under arbitrary bytes:
// the reader either hands out JSON objects or raises a protocol error, never
// anything else; every value it accepts encodes back to the same JSON; the
// journal's mask leaves no text under a secret key at any depth.

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "runtime/AppError.h"
#include "protocol/HubProtocol.h"

using namespace zol::hub;

namespace {

// True when some text under a secret key survived the mask: a keyed set's
// item or an object's member, at any depth.
bool leaks(const QJsonValue& v)
{
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (leaks(e))
                return true;
        return false;
    }
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    if (o.contains(QStringLiteral("$set"))) {
        for (const QJsonValue& item : o.value(QStringLiteral("$set")).toArray()) {
            const QJsonArray pair = item.toArray();
            const bool secret = !pair.isEmpty() && IsSecretName(pair.at(0).toString());
            for (qsizetype i = 1; i < pair.size(); ++i)
                if (secret ? pair.at(i) != QJsonValue(kMask) : leaks(pair.at(i)))
                    return true;
            if (!item.isArray() && leaks(item))
                return true;
        }
        return false;
    }
    for (auto it = o.begin(); it != o.end(); ++it)
        if ((IsSecretName(it.key()) && it.value() != QJsonValue(kMask)) || leaks(it.value()))
            return true;
    return false;
}

void checkCall(const QJsonObject& call)
{
    const QJsonObject masked = MaskedCall(call);
    if (masked.contains(QStringLiteral("args")) && leaks(masked.value(QStringLiteral("args"))))
        std::abort();
    QVariantList args;
    try {
        args = DecodeArgs(call.value(QStringLiteral("args")));
    } catch (const ProtocolError&) {
        return;
    }
    try {
        const QJsonArray once = EncodeArgs(args);
        const QJsonArray twice = EncodeArgs(DecodeArgs(once));
        if (once != twice)
            std::abort();
    } catch (const ProtocolError&) {
        std::abort();  // what was decoded must encode and decode again
    } catch (const vb::AppError&) {
        std::abort();
    }
    // The frame itself survives the wire.
    FrameReader again;
    const QList<QJsonObject> back = again.feed(EncodeFrame(call));
    if (back.size() != 1 || back.first() != call || again.hasPartialFrame())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the piece size; the rest is the stream. Inputs
    // without a plausible length prefix get one, so the JSON itself is
    // searched and not only the prefix.
    const size_t piece = 1 + (data[0] & 0x3F) * 97;
    QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80) {
        QByteArray prefixed(4, '\0');
        const quint32 n = quint32(stream.size());
        prefixed[0] = char(n >> 24);
        prefixed[1] = char(n >> 16);
        prefixed[2] = char(n >> 8);
        prefixed[3] = char(n);
        stream = prefixed + stream;
    }
    FrameReader reader;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(piece)) {
        QList<QJsonObject> frames;
        try {
            frames = reader.feed(stream.mid(at, qsizetype(piece)));
        } catch (const ProtocolError&) {
            return 0;
        }
        if (reader.partialFrameBytes() > 4 + kMaxFrameBytes)
            std::abort();
        for (const QJsonObject& f : frames)
            checkCall(f);
    }
    return 0;
}
