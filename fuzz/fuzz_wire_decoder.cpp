// Feeds arbitrary bytes to the frame reader in pieces whose sizes come from
// the input itself, and checks what every path must hold: a frame that comes
// out encodes back to a frame with the same kind, flags, sentinels and
// fields (sealed again with a tag when the input asks for it, whose check
// then passes with the key and fails with any other), the encoder refuses
// what does not fit, and a broken stream stays broken.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "runtime/AppError.h"
#include "protocol/WireCodec.h"

using namespace zol::wire;

namespace {

constexpr long kNotLatin1 = 1;
constexpr long kTooLarge = 2;

// The error number an encode raises; 0 when it raises none.
long encodeError(char kind, const QStringList& fields, const Seal& seal, qint64 cap, QByteArray* out = nullptr)
{
    try {
        const QByteArray bytes = EncodeFrame(kind, fields, seal, cap, kNotLatin1, kTooLarge);
        if (out)
            *out = bytes;
    } catch (const vb::AppError& e) {
        return e.Number;
    }
    return 0;
}

bool sameFrame(const Frame& a, const Frame& b)
{
    return a.kind == b.kind && a.wrapped == b.wrapped && a.tagged == b.tagged && a.beginSentinel == b.beginSentinel
           && a.endSentinel == b.endSentinel && a.fields == b.fields;
}

void checkRoundTrip(const Frame& f, quint8 mode, qint64 cap)
{
    Seal seal;
    seal.wrap = f.wrapped;
    seal.beginSentinel = f.beginSentinel;
    seal.endSentinel = f.endSentinel;
    // The mode byte decides whether the copy carries a tag, and its key.
    seal.tag = (mode & 1) != 0;
    seal.key = TagKey(QString(QChar(u'k')).repeated(mode >> 4), QStringLiteral("two"));

    qint64 body = 4 + (seal.tag ? TagBytes : 0) + (seal.wrap ? 8 + f.beginSentinel.size() + f.endSentinel.size() : 0);
    for (const QString& field : f.fields)
        body += 4 + field.size();

    QByteArray again;
    const long err = encodeError(f.kind, f.fields, seal, cap, &again);
    if (body > cap) {
        if (err != kTooLarge)
            std::abort();
        return;
    }
    if (err != 0 || again.size() != PreambleBytes + body)
        std::abort();
    FrameReader check(cap);
    if (!check.feed(again) || !check.hasFrame())
        std::abort();
    Frame copy = check.takeFrame();
    if (check.hasFrame() || check.hasPartialFrame() || check.partialFrameBytes() != 0)
        std::abort();
    Frame expected = f;
    expected.tagged = seal.tag;
    if (!sameFrame(copy, expected))
        std::abort();
    if (seal.tag) {
        if (!VerifyTag(copy, seal.key) || VerifyTag(copy, seal.key + 'x'))
            std::abort();
    } else if (VerifyTag(copy, seal.key)) {
        std::abort();
    }

    // One byte outside Latin-1 anywhere makes the encoder refuse the frame.
    if ((mode & 2) && !f.fields.isEmpty()) {
        QStringList bad = f.fields;
        const int at = (mode >> 2) % bad.size();
        bad[at] += QChar(0x100 + mode);
        if (encodeError(f.kind, bad, seal, cap) != kNotLatin1)
            std::abort();
    }
    if ((mode & 4) && seal.wrap) {
        Seal bad = seal;
        bad.endSentinel += QChar(0x2603);
        if (encodeError(f.kind, f.fields, bad, cap) != kNotLatin1)
            std::abort();
    }
    // One byte less room than the frame needs.
    if ((mode & 8) && encodeError(f.kind, f.fields, seal, body - 1) != kTooLarge)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the cap and the piece size, the second what the
    // round trip adds. Pieces go up to 64 KiB so that long inputs reach the
    // reader's compaction of consumed bytes.
    const qint64 cap = 16 + (data[0] & 0x0F) * 4096;
    const size_t piece = (data[0] & 0x80) ? size_t(1) << (data[0] & 0x0F) : 1 + ((data[0] >> 4) & 0x07);
    const quint8 mode = data[1];
    FrameReader reader(cap);
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const size_t n = size - 2;
    int frames = 0;
    for (size_t at = 0; at < n; at += piece) {
        const bool ok = reader.feed(QByteArrayView(bytes + at, qsizetype(std::min(piece, n - at))));
        if (ok == reader.failed())
            std::abort();
        if (reader.failed() && (reader.hasPartialFrame() || reader.partialFrameBytes() != 0))
            std::abort();
        if (!reader.failed() && reader.partialFrameBytes() > PreambleBytes + cap)
            std::abort();
        // The round trip of the first frames; a long stream of the same
        // frames is there for the reader, not for the encoder.
        while (reader.hasFrame())
            if (++frames <= 64)
                checkRoundTrip(reader.takeFrame(), mode, cap);
            else
                reader.takeFrame();
    }
    if (reader.failed() && reader.feed(QByteArrayView("ZW", 2)))
        std::abort();
    return 0;
}
