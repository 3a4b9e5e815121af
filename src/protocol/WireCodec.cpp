/*
 * Turns field lists into length-prefixed binary frames and back, with an optional HMAC-SHA256 tag.
 * A frame has a 7-byte preamble ('Z', 'W', version 1, big-endian body length). Its body holds a
 * kind byte, a flags byte, an optional begin sentinel, a 16-bit field count, the fields, an
 * optional end sentinel and, when tagged, a 32-byte tag over the body bytes before it. Every text
 * is written as a 32-bit length followed by one byte per Latin-1 character. EncodeFrame checks
 * everything before writing; FrameReader buffers the stream and hands each whole body to
 * DecodeBody; TagSigner keeps the keyed context that signing and VerifyTag reuse.
 */
#include "protocol/WireCodec.h"

#include <QtEndian>
#include <cstring>
#include <optional>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "runtime/AppError.h"

namespace zol::wire {

const QStringList& CommandFieldNames()
{
    static const QStringList names = {
        QStringLiteral("Task_App"), QStringLiteral("Task_Module"), QStringLiteral("Task_Task"),
        QStringLiteral("Database"), QStringLiteral("RecName"),     QStringLiteral("cmd"),
        QStringLiteral("OptionIn"), QStringLiteral("status"),      QStringLiteral("Encrypt"),
        QStringLiteral("Param6_1"), QStringLiteral("Param6_2"),    QStringLiteral("Message"),
        QStringLiteral("RecSize"),  QStringLiteral("NumRecs")};
    return names;
}

const QStringList& ReplyFieldNames()
{
    static const QStringList names = {
        QStringLiteral("strVersion"),    QStringLiteral("strTaskApp"),    QStringLiteral("strTaskModule"),
        QStringLiteral("strUserID"),     QStringLiteral("strTaskTask"),   QStringLiteral("strCmd"),
        QStringLiteral("strOpt"),        QStringLiteral("strStatus"),     QStringLiteral("strEncrypt"),
        QStringLiteral("strDatabase"),   QStringLiteral("strParam6_1"),   QStringLiteral("strParam6_2"),
        QStringLiteral("strServerID"),   QStringLiteral("strConnectionID"), QStringLiteral("strDate"),
        QStringLiteral("strTime"),       QStringLiteral("strTransCount"), QStringLiteral("strMsgLength"),
        QStringLiteral("strSequence"),   QStringLiteral("strRecSize"),    QStringLiteral("strNumRecs"),
        QStringLiteral("strReserved"),   QStringLiteral("strRecName"),    QStringLiteral("strInfo")};
    return names;
}

QByteArray TagKey(const QString& key1, const QString& key2)
{
    // The 0x1F byte keeps the pairs apart: for keys without that byte, "ab" + "c" and "a" + "bc"
    // give different keys.
    return key1.toUtf8() + '\x1F' + key2.toUtf8();
}

qsizetype FirstNonLatin1(const QString& text)
{
    const ushort* p = text.utf16();
    const qsizetype n = text.size();
    // Four characters at a time: a message of 8,000 characters is checked on
    // every send, and nearly always passes.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 v;
        std::memcpy(&v, p + i, sizeof v);
        // The mask tests the high byte of each of the four UTF-16 units: "é" (0x00E9) passes, "€"
        // (0x20AC) stops the loop. A hit only ends the fast loop; the loop below finds the exact
        // index from that block on and also covers the 0 to 3 units left over.
        if (v & Q_UINT64_C(0xFF00FF00FF00FF00))
            break;
    }
    for (; i < n; ++i)
        if (p[i] > 0xFF)
            return i;
    return -1;
}

// ---- The tag ------------------------------------------------------------------

namespace {
EVP_MAC* hmacAlgorithm()
{
    // Fetched once: the look-up through libcrypto's providers costs more than
    // hashing a small frame.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    // Fetched once for the life of the process and never freed. It may be null, which the
    // constructor turns into a signer whose every sign and verify returns false.
    return mac;
}
}  // namespace

TagSigner::TagSigner(QByteArrayView key)
{
    EVP_MAC* mac = hmacAlgorithm();
    if (!mac)
        return;
    m_ctx = EVP_MAC_CTX_new(mac);
    char digest[] = OSSL_DIGEST_NAME_SHA2_256;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // An empty key is a valid HMAC key; libcrypto wants a non-null pointer for it.
    static const unsigned char none = 0;
    const auto* k = key.isEmpty() ? &none : reinterpret_cast<const unsigned char*>(key.data());
    // m_ctx is null when EVP_MAC_CTX_new failed. When init fails, the context is freed and nulled,
    // which gives the same always-failing signer.
    if (m_ctx && !EVP_MAC_init(m_ctx, k, size_t(key.size()), params)) {
        EVP_MAC_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
}

TagSigner::~TagSigner()
{
    // m_ctx is null when construction failed; libcrypto's free accepts null.
    EVP_MAC_CTX_free(m_ctx);  // clears the keyed state
}

bool TagSigner::sign(const char* data, qsizetype size, char* out) const
{
    // sign is const but re-initialises the shared m_ctx on each call. It succeeds only if exactly
    // TagBytes (32) bytes come out.
    size_t len = 0;
    // A null key starts over with the key already set.
    return m_ctx && EVP_MAC_init(m_ctx, nullptr, 0, nullptr) &&
           EVP_MAC_update(m_ctx, reinterpret_cast<const unsigned char*>(data), size_t(size)) &&
           EVP_MAC_final(m_ctx, reinterpret_cast<unsigned char*>(out), &len, TagBytes) && len == TagBytes;
}

bool TagSigner::verify(const char* data, qsizetype size, const char* tag) const
{
    char want[TagBytes];
    // A libcrypto failure is reported as a mismatch.
    if (!sign(data, size, want))
        return false;
    const bool same = CRYPTO_memcmp(want, tag, TagBytes) == 0;
    // The computed tag is wiped from the stack whatever the result.
    OPENSSL_cleanse(want, sizeof want);
    return same;
}

namespace {

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    // For example, 300 is written as 00 00 01 2C.
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putField(QByteArray& out, const QString& text)
{
    // The length counts characters, which equal bytes because each character is written as its low
    // byte. EncodeFrame checks before calling this that none exceeds 0xFF, so nothing is cut.
    putU32(out, quint32(text.size()));
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* dst = out.data() + at;
    const QChar* src = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        dst[i] = char(src[i].unicode());
}

QString fieldName(char kind, int index)
{
    const QStringList& names = kind == Command ? CommandFieldNames() : ReplyFieldNames();
    // An index past the name list is named by position: index 24 gives "#25".
    return index < names.size() ? names[index] : QStringLiteral("#%1").arg(index + 1);
}

}  // namespace

QByteArray EncodeFrame(char kind, const QStringList& fields, const Seal& seal,
                       qint64 maxBodyBytes, long notLatin1Error, long tooLargeError)
{
    const auto source = QStringLiteral("ZOLSocketManager");
    // The field's name is looked up only for the message of a refusal.
    auto checkText = [&](const QString& text, auto name) {
        const qsizetype bad = FirstNonLatin1(text);
        if (bad >= 0)
            vb::Raise(notLatin1Error, source,
                      QStringLiteral("The field %1 holds a character outside Latin-1 at position %2; "
                                     "it cannot be sent unaltered, so nothing was sent.")
                          .arg(name())
                          .arg(bad + 1));
    };
    // The body size is computed before any byte is built: kind and flags (2), field count (2) and
    // the tag if any. A command with 14 empty fields and no seal comes to 4 + 14 × 4 = 60 bytes.
    // Wrapping adds two 4-byte length prefixes (the 8) plus the sentinel texts.
    qint64 body = 2 + 2 + (seal.tag ? TagBytes : 0);
    if (seal.wrap) {
        checkText(seal.beginSentinel, [] { return QStringLiteral("begin sentinel"); });
        checkText(seal.endSentinel, [] { return QStringLiteral("end sentinel"); });
        body += 8 + seal.beginSentinel.size() + seal.endSentinel.size();
    }
    for (int i = 0; i < fields.size(); ++i) {
        checkText(fields[i], [&] { return fieldName(kind, i); });
        body += 4 + fields[i].size();
    }
    // The 0xFFFFFFFF bound keeps the size within the 32-bit length field even when the caller's
    // limit is larger. Every refusal happens before out exists, so nothing is half-written.
    if (body > maxBodyBytes || body > qint64(0xFFFFFFFFu))
        vb::Raise(tooLargeError, source,
                  QStringLiteral("The frame of %1 bytes is larger than the limit of %2 bytes; nothing was sent.")
                      .arg(body)
                      .arg(maxBodyBytes));

    QByteArray out;
    out.reserve(PreambleBytes + body);
    out.append(Magic0).append(Magic1).append(Version);
    putU32(out, quint32(body));
    // The flags combine Wrapped (1) and Tagged (2), so a wrapped, tagged frame carries 0x03.
    out.append(kind).append(char((seal.wrap ? Wrapped : 0) | (seal.tag ? Tagged : 0)));
    if (seal.wrap)
        putField(out, seal.beginSentinel);
    char count[2];
    // Two bytes, big-endian; DecodeBody accepts only 14 for a command or 24 for a reply here.
    qToBigEndian(quint16(fields.size()), count);
    out.append(count, 2);
    for (const QString& f : fields)
        putField(out, f);
    if (seal.wrap)
        putField(out, seal.endSentinel);
    if (seal.tag) {
        // Without a prepared signer, a temporary one is built from seal.key for this frame alone.
        // std::optional keeps it on the stack and destroys it at the end of the block.
        std::optional<TagSigner> own;
        const TagSigner* signer = seal.signer;
        if (!signer)
            signer = &own.emplace(seal.key);
        // The tag covers the body from the kind byte through the end sentinel, not the preamble.
        // It is written into the TagBytes just appended after them.
        const qsizetype signedSize = out.size() - PreambleBytes;
        out.resize(out.size() + TagBytes);
        if (!signer->sign(out.constData() + PreambleBytes, signedSize, out.data() + PreambleBytes + signedSize))
            vb::Raise(vb::ErrAutomation, source,
                      QStringLiteral("The tag of the frame could not be computed (libcrypto's HMAC-SHA256 "
                                     "failed); nothing was sent."));
    }
    return out;
}

bool VerifyTag(const Frame& frame, const TagSigner& signer)
{
    // An untagged frame, or a tag of the wrong size, never verifies.
    if (!frame.tagged || frame.tag.size() != TagBytes)
        return false;
    return signer.verify(frame.signedBytes.constData(), frame.signedBytes.size(), frame.tag.constData());
}

bool VerifyTag(const Frame& frame, const QByteArray& key)
{
    // Builds a one-off signer from the key each time; the overload taking a prepared signer avoids
    // that cost per frame.
    return VerifyTag(frame, TagSigner(key));
}

namespace {

// Reads the body front to back; every read checks the bytes left.
struct Cursor {
    const char* p;
    qsizetype left;
    // Hands out the next n bytes and advances. When fewer than n remain it refuses without moving.
    bool take(qsizetype n, const char*& at)
    {
        if (n > left)
            return false;
        at = p;
        p += n;
        left -= n;
        return true;
    }
    bool u32(quint32& v)
    {
        const char* at;
        if (!take(4, at))
            return false;
        v = qFromBigEndian<quint32>(at);
        return true;
    }
    bool text(QString& out)
    {
        quint32 n;
        const char* at;
        // A length larger than what remains is caught before any read: a prefix of 0xFFFFFFFF in a
        // 100-byte body fails here.
        if (!u32(n) || !take(qsizetype(n), at))
            return false;
        // Each byte becomes one character, the inverse of putField.
        out = QString::fromLatin1(at, qsizetype(n));
        return true;
    }
};

}  // namespace

bool DecodeBody(const char* data, qsizetype size, Frame& out, QString& why)
{
    Cursor c{data, size};
    const char* at;
    if (!c.take(2, at)) {
        why = QStringLiteral("the frame body of %1 bytes is too short").arg(size);
        return false;
    }
    out.kind = at[0];
    const auto flags = static_cast<quint8>(at[1]);
    if (out.kind != Command && out.kind != Reply) {
        why = QStringLiteral("unknown frame kind 0x%1").arg(quint8(out.kind), 2, 16, QLatin1Char('0'));
        return false;
    }
    // Any bit besides Wrapped and Tagged is refused, so 0x04 fails.
    if (flags & ~(Wrapped | Tagged)) {
        why = QStringLiteral("unknown flags 0x%1").arg(flags, 2, 16, QLatin1Char('0'));
        return false;
    }
    out.wrapped = flags & Wrapped;
    out.tagged = flags & Tagged;
    if (out.wrapped && !c.text(out.beginSentinel)) {
        why = QStringLiteral("the begin sentinel runs past the end of the frame");
        return false;
    }
    if (!c.take(2, at)) {
        why = QStringLiteral("the field count is missing");
        return false;
    }
    const int count = qFromBigEndian<quint16>(at);
    const int want = out.kind == Command ? CommandFieldCount : ReplyFieldCount;
    // The count must match the kind exactly; a reply with 23 fields fails.
    if (count != want) {
        why = QStringLiteral("%1 fields where %2 belong").arg(count).arg(want);
        return false;
    }
    out.fields.clear();
    out.fields.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString f;
        if (!c.text(f)) {
            why = QStringLiteral("field %1 (%2) runs past the end of the frame").arg(i + 1).arg(fieldName(out.kind, i));
            return false;
        }
        out.fields.append(std::move(f));
    }
    if (out.wrapped && !c.text(out.endSentinel)) {
        why = QStringLiteral("the end sentinel runs past the end of the frame");
        return false;
    }
    // Decoding does not check the tag; it only separates it, and VerifyTag checks it against the
    // key.
    if (out.tagged) {
        // The tag must be exactly the last TagBytes of the body, so signedBytes is the body minus
        // those bytes, which is what EncodeFrame signed.
        if (c.left != TagBytes) {
            why = QStringLiteral("the tag has %1 bytes where %2 belong").arg(c.left).arg(TagBytes);
            return false;
        }
        out.signedBytes = QByteArray(data, size - TagBytes);
        out.tag = QByteArray(c.p, TagBytes);
        c.left = 0;
    }
    // Bytes after the last field or sentinel, in an untagged frame, make it malformed.
    if (c.left != 0) {
        why = QStringLiteral("%1 bytes left over after the last field").arg(c.left);
        return false;
    }
    return true;
}

bool FrameReader::fail(const QString& why)
{
    // A non-empty m_error is what failed() reports. Frames already in m_frames stay available to
    // takeFrame.
    m_error = why;
    m_buf.clear();
    m_pos = 0;
    return false;
}

bool FrameReader::feed(QByteArrayView bytes)
{
    if (failed())
        return false;
    if (bytes.isEmpty())
        return true;
    // Drop what was consumed before growing, so the buffer stays the size of
    // one frame instead of the whole stream.
    if (m_pos > 0 && (m_pos == m_buf.size() || m_pos > 65536)) {
        // Compaction happens once all buffered bytes are consumed or more than 64 KiB are. A
        // smaller consumed head is left in place, so each feed does not shift the tail.
        m_buf.remove(0, m_pos);
        m_pos = 0;
        // One big frame must not pin its memory for the rest of the stream.
        if (m_buf.capacity() > (1 << 20) && m_buf.capacity() > 4 * m_buf.size())
            m_buf.squeeze();
    }
    m_buf.append(bytes.data(), bytes.size());
    parse();
    // After parsing, a fully consumed buffer above 1 MiB is released outright (for example after
    // one 10 MiB frame), so an idle link keeps no large allocation.
    if (m_pos == m_buf.size() && m_buf.capacity() > (1 << 20)) {
        m_buf = QByteArray();
        m_pos = 0;
    }
    return !failed();
}

void FrameReader::parse()
{
    // Decodes as many whole frames as the buffer holds. It returns when the next frame is
    // incomplete, or at the first fault.
    while (!failed()) {
        const qsizetype avail = m_buf.size() - m_pos;
        const char* p = m_buf.constData() + m_pos;
        // Garbage is told as early as its first byte.
        if ((avail >= 1 && p[0] != Magic0) || (avail >= 2 && p[1] != Magic1)) {
            fail(QStringLiteral("bytes that do not begin a frame (bad magic)"));
            return;
        }
        // The version byte is checked as soon as it arrives, before the length.
        if (avail >= 3 && p[2] != Version) {
            fail(QStringLiteral("unsupported frame version %1").arg(int(quint8(p[2]))));
            return;
        }
        if (avail < PreambleBytes)
            return;
        const quint32 body = qFromBigEndian<quint32>(p + 3);
        // The declared size is checked once the preamble is in, before the body is buffered. A
        // length of 4,000,000,000 fails at once instead of waiting for the bytes.
        if (qint64(body) > m_max) {
            fail(QStringLiteral("a frame of %1 bytes, larger than the limit of %2 bytes").arg(body).arg(m_max));
            return;
        }
        if (avail < PreambleBytes + qsizetype(body))
            return;
        Frame f;
        QString why;
        if (!DecodeBody(p + PreambleBytes, body, f, why)) {
            fail(QStringLiteral("malformed frame: %1").arg(why));
            return;
        }
        // m_pos moves past a frame only after its body decoded, so a waiting frame is looked at
        // again on the next feed.
        m_pos += PreambleBytes + body;
        m_frames.push_back(std::move(f));
    }
}

qint64 FrameReader::partialFrameBytes() const
{
    const qsizetype avail = m_buf.size() - m_pos;
    // Between frames avail is 0. With only 5 of the 7 preamble bytes in, this returns 5.
    if (avail < PreambleBytes)
        return avail;
    // A preamble declaring 1,000 body bytes gives 1,007, however little of the body has come.
    return PreambleBytes + qint64(qFromBigEndian<quint32>(m_buf.constData() + m_pos + 3));
}

Frame FrameReader::takeFrame()
{
    // Call only when hasFrame() is true; frames come out in arrival order.
    Frame f = std::move(m_frames.front());
    m_frames.pop_front();
    return f;
}

}  // namespace zol::wire
