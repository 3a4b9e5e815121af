#pragma once
// The framing that the socket manager and the application-server stand-in
// speak over TCP (docs/wire-protocol.md). Pure bytes in, frames out: no
// socket, no event loop, so it can be fed split, joined or hostile input.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <deque>

// libcrypto's MAC context, kept opaque here so callers need no OpenSSL headers.
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace zol::wire {

inline constexpr char Magic0 = 'Z';
inline constexpr char Magic1 = 'W';
inline constexpr char Version = 1;
inline constexpr int PreambleBytes = 7;  // magic, version, body length
inline constexpr qint64 DefaultMaxBodyBytes = 64LL * 1024 * 1024;
inline constexpr int TagBytes = 32;      // HMAC-SHA256

enum Kind : char { Command = 'C', Reply = 'R' };
enum Flags : quint8 { Wrapped = 0x01, Tagged = 0x02 };

// Fields of a command frame and of a reply frame, in wire order.
inline constexpr int CommandFieldCount = 14;
inline constexpr int ReplyFieldCount = 24;  // the 23 reply-header fields, then the reply text
const QStringList& CommandFieldNames();
const QStringList& ReplyFieldNames();

struct Frame {
    char kind = 0;
    bool wrapped = false;
    bool tagged = false;
    QString beginSentinel;
    QString endSentinel;
    QStringList fields;
    QByteArray tag;
    QByteArray signedBytes;  // what the tag covers; kept only for a tagged frame
};

// HMAC-SHA256 under one key, through libcrypto (which uses the processor's
// SHA instructions where it has them). The keyed state is prepared once and
// reused for every frame, so a frame costs only the hashing of its bytes.
// One thread at a time.
class TagSigner {
public:
    explicit TagSigner(QByteArrayView key);
    ~TagSigner();
    TagSigner(const TagSigner&) = delete;
    TagSigner& operator=(const TagSigner&) = delete;

    // Writes the TagBytes-byte tag of data to out; false when libcrypto fails.
    bool sign(const char* data, qsizetype size, char* out) const;
    // True when tag (TagBytes bytes) is right for data; constant-time compare.
    bool verify(const char* data, qsizetype size, const char* tag) const;

private:
    EVP_MAC_CTX* m_ctx = nullptr;
};

// What an outgoing frame carries beyond its fields.
struct Seal {
    bool wrap = false;
    QString beginSentinel;
    QString endSentinel;
    bool tag = false;
    QByteArray key;                      // from TagKey()
    const TagSigner* signer = nullptr;   // prepared for key; saves preparing it per frame
};

// The key of the tag: key 1, the byte 0x1F, key 2 (UTF-8).
QByteArray TagKey(const QString& key1, const QString& key2);

// Index of the first character outside Latin-1, or -1.
qsizetype FirstNonLatin1(const QString& text);

// Builds a frame. Raises an AppError (number given by the caller's family:
// notLatin1 / tooLarge) that names the field but never shows its contents.
QByteArray EncodeFrame(char kind, const QStringList& fields, const Seal& seal,
                       qint64 maxBodyBytes, long notLatin1Error, long tooLargeError);

// True when the frame's tag is right for the key (constant-time compare).
bool VerifyTag(const Frame& frame, const QByteArray& key);
bool VerifyTag(const Frame& frame, const TagSigner& signer);

// Takes the byte stream in pieces of any size and hands out whole frames.
// The first fault breaks the stream for good: frames decoded before it stay
// available, nothing after it is read.
class FrameReader {
public:
    explicit FrameReader(qint64 maxBodyBytes = DefaultMaxBodyBytes) : m_max(maxBodyBytes) {}

    // False once the stream is broken (now or before).
    bool feed(QByteArrayView bytes);

    bool hasFrame() const { return !m_frames.empty(); }
    Frame takeFrame();

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Bytes of an unfinished frame are waiting for the rest.
    bool hasPartialFrame() const { return m_buf.size() > m_pos; }
    // What the unfinished frame will hold once whole: its full size when its
    // preamble has come, else the bytes so far; 0 between frames. A server
    // reserves memory by it before the body arrives.
    qint64 partialFrameBytes() const;
    void SetMaxBodyBytes(qint64 max) { m_max = max; }

private:
    void parse();
    bool fail(const QString& why);

    QByteArray m_buf;
    qsizetype m_pos = 0;
    std::deque<Frame> m_frames;
    QString m_error;
    qint64 m_max;
};

// Decodes one body (everything after the preamble). False with a reason
// when it is malformed.
bool DecodeBody(const char* data, qsizetype size, Frame& out, QString& why);

}  // namespace zol::wire
