/*
 * Exercises a binary frame codec: EncodeFrame turns a frame kind and a list of Latin-1 text fields
 * into bytes, optionally wrapping the fields in sentinels and appending an HMAC-SHA256 tag built
 * from a TagKey or a prepared TagSigner. FrameReader accepts those bytes in any split, queues
 * whole frames for hasFrame and takeFrame, and at the first malformed byte stops for good, with a
 * reason in error(). The tests cover round trips, split and joined input, a body size cap checked
 * on both sides, the Latin-1 check, reply header positions and pinned tag bytes. The helpers build
 * a 14-field command, encode it with fixed error numbers and empty the reader's queue.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "protocol/WireCodec.h"
#include "platform/appserver/ZOLSocketManager.h"

using namespace zol;
using namespace zol::wire;

namespace {

// These are the error numbers handed to EncodeFrame; the tests compare AppError::Number against
// them, so they only need to differ from each other.
constexpr long kNotLatin1 = 1;
constexpr long kTooLarge = 2;

QStringList commandFields(const QString& message = QStringLiteral("hello"))
{
    CommandHeader h;
    h.Task_App = QStringLiteral("GL");
    h.Task_Module = QStringLiteral("GLMOD");
    h.cmd = QStringLiteral("03");
    h.Encrypt = QStringLiteral("Y");
    h.Message = message;
    h.RecSize = QStringLiteral("0010");
    return h.toFields();  // the other fields stay empty
}

// The default Seal neither wraps nor tags, so frames from this helper come back with wrapped and
// tagged both false.
QByteArray encode(const QStringList& fields, const Seal& seal = {}, qint64 max = DefaultMaxBodyBytes)
{
    return EncodeFrame(Command, fields, seal, max, kNotLatin1, kTooLarge);
}

// takeFrame is called only while hasFrame is true, and the frames come out in arrival order.
std::vector<Frame> drain(FrameReader& r)
{
    std::vector<Frame> out;
    while (r.hasFrame())
        out.push_back(r.takeFrame());
    return out;
}

}  // namespace

TEST(WireCodec, RoundTripKeepsEveryFieldIncludingEmptyAndHighLatin1)
{
    // The characters U+00E9 and U+00FF lie inside Latin-1, so they must survive byte for byte.
    const QStringList fields = commandFields(QStringLiteral("caf\u00e9 \u00ff end"));
    FrameReader r;
    ASSERT_TRUE(r.feed(encode(fields)));
    auto frames = drain(r);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, Command);
    EXPECT_FALSE(frames[0].wrapped);
    EXPECT_FALSE(frames[0].tagged);
    EXPECT_EQ(frames[0].fields, fields);
    EXPECT_FALSE(r.hasPartialFrame());
}

TEST(WireCodec, SplitAndJoinedInputGiveWholeFramesInOrder)
{
    const QByteArray a = encode(commandFields(QStringLiteral("first")));
    const QByteArray b = encode(commandFields(QString(7822, QLatin1Char('X'))));
    const QByteArray stream = a + b + a;

    // One byte at a time: nothing comes out before a frame is complete.
    FrameReader split;
    std::vector<Frame> got;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        ASSERT_TRUE(split.feed(QByteArrayView(stream.constData() + i, 1)));
        for (auto& f : drain(split))
            got.push_back(std::move(f));
        // After the last byte of a, exactly one frame is out; one byte later the reader holds the
        // start of b as a partial frame.
        if (i + 1 == a.size()) {
            EXPECT_EQ(got.size(), 1u);
        }
        if (i + 1 == a.size() + 1) {
            EXPECT_TRUE(split.hasPartialFrame());
        }
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].fields[11].size(), 7822);

    // Two and a half frames in one piece: two come out, the rest waits.
    FrameReader joined;
    // Two whole frames plus 10 bytes of a third: the 10 bytes wait until the rest of a completes
    // the third frame.
    ASSERT_TRUE(joined.feed(a + b + a.left(10)));
    EXPECT_EQ(drain(joined).size(), 2u);
    EXPECT_TRUE(joined.hasPartialFrame());
    ASSERT_TRUE(joined.feed(a.mid(10)));
    EXPECT_EQ(drain(joined).size(), 1u);
}

TEST(WireCodec, ZeroLengthInputChangesNothing)
{
    FrameReader r;
    // An empty view counts as success and leaves no frame, no partial frame and no failure.
    EXPECT_TRUE(r.feed(QByteArrayView()));
    EXPECT_FALSE(r.hasFrame());
    EXPECT_FALSE(r.hasPartialFrame());
    EXPECT_FALSE(r.failed());
}

TEST(WireCodec, GarbageAndMalformedFramesBreakTheStreamWithAReason)
{
    const QByteArray good = encode(commandFields());
    // withBody writes "ZW", version byte 1 and a 4-byte big-endian body length, then the body;
    // count writes a 2-byte big-endian field count.
    auto withBody = [](const QByteArray& body) {
        QByteArray out("ZW\x01", 3);
        char len[4];
        qToBigEndian(quint32(body.size()), len);
        return out + QByteArray(len, 4) + body;
    };
    auto count = [](quint16 n) {
        char c[2];
        qToBigEndian(n, c);
        return QByteArray(c, 2);
    };
    // Fourteen zero lengths make fourteen empty fields; leftover puts one extra byte after them,
    // which the reader must refuse.
    QByteArray fourteenEmpty;
    for (int i = 0; i < 14; ++i)
        fourteenEmpty += QByteArray(4, '\0');
    QByteArray leftover = withBody(QByteArray("C\0", 2) + count(14) + fourteenEmpty + "x");

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"text", "GET / HTTP/1.1\r\n", "bad magic"},
        {"second magic byte", "ZX", "bad magic"},
        {"version", QByteArray("ZW\x02", 3), "version"},
        {"zero-length body", withBody({}), "too short"},
        {"unknown kind", withBody(QByteArray("Q\0", 2) + count(14)), "kind"},
        {"unknown flags", withBody(QByteArray("C\x80", 2) + count(14)), "flags"},
        {"field count", withBody(QByteArray("C\0", 2) + count(3)), "3 fields where 14 belong"},
        {"field past end", withBody(QByteArray("C\0", 2) + count(14) + QByteArray("\0\0\0\x09", 4) + "ab"),
         "runs past the end"},
        {"left over", leftover, "left over"},
        {"short tag", withBody(QByteArray("C\x02", 2) + count(14) + fourteenEmpty + "abc"), "tag has 3 bytes"},
    };
    // Each broken input follows a good frame: the good frame is still handed out, and once failed
    // the reader refuses all later input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader r;
        EXPECT_FALSE(r.feed(good + c.bytes));
        EXPECT_TRUE(r.failed());
        EXPECT_TRUE(r.error().contains(QLatin1String(c.reason))) << r.error().toStdString();
        EXPECT_EQ(drain(r).size(), 1u);  // the good frame before the fault stays
        EXPECT_FALSE(r.feed(good));      // and nothing after it is read
        EXPECT_FALSE(r.hasFrame());
    }
}

TEST(WireCodec, SizeCapRefusesOversizedFramesBeforeTheirBodyArrives)
{
    const QByteArray frame = encode(commandFields());
    // body is the frame's size less its preamble, so a cap of exactly body accepts the frame and a
    // cap one byte smaller refuses it.
    const qint64 body = frame.size() - PreambleBytes;

    FrameReader exact(body);
    EXPECT_TRUE(exact.feed(frame));
    EXPECT_TRUE(exact.hasFrame());

    FrameReader tooSmall(body - 1);
    // Only the preamble is fed: the declared length already exceeds the cap, so the reader fails
    // before any body arrives.
    EXPECT_FALSE(tooSmall.feed(frame.left(PreambleBytes)));  // the length alone tells it
    EXPECT_TRUE(tooSmall.error().contains(QLatin1String("larger than the limit")));

    // A length field near 4 GiB against the default cap.
    FrameReader huge;
    EXPECT_FALSE(huge.feed(QByteArray("ZW\x01\xff\xff\xff\xff", 7)));

    // The encoder enforces the same cap, raising AppError with the kTooLarge number.
    try {
        encode(commandFields(), {}, body - 1);
        FAIL() << "an oversized frame was encoded";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, kTooLarge);
    }
}

TEST(WireCodec, TextOutsideLatin1IsRefusedNamingTheFieldNotItsContents)
{
    try {
        // "secret " is 7 characters, so the euro sign is at index 7; the message reports "position
        // 8", counting from 1, and names the field without quoting its text.
        encode(commandFields(QStringLiteral("secret \u20ac rest")));
        FAIL() << "encoded text outside Latin-1";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, kNotLatin1);
        EXPECT_TRUE(e.Description.contains(QLatin1String("Message")));
        EXPECT_TRUE(e.Description.contains(QLatin1String("position 8")));
        EXPECT_FALSE(e.Description.contains(QLatin1String("secret")));
    }
    Seal seal;
    seal.wrap = true;
    // U+0100 is the first character past Latin-1, and sentinels are checked just as fields are.
    seal.beginSentinel = QStringLiteral("\u0100");
    EXPECT_THROW(encode(commandFields(), seal), vb::AppError);
}

TEST(WireCodec, SentinelsWrapTheFieldsAndTheTagCoversTheFrame)
{
    Seal seal;
    seal.wrap = true;
    seal.beginSentinel = QStringLiteral("<<BEGIN");
    seal.endSentinel = QStringLiteral("END>>");
    seal.tag = true;
    // TagKey is built from two parts, and the tag checks fail for a wrong second part and for the
    // same characters split differently.
    seal.key = TagKey(QStringLiteral("k1"), QStringLiteral("k2"));
    const QByteArray bytes = encode(commandFields(QStringLiteral("pay 100")), seal);

    FrameReader r;
    ASSERT_TRUE(r.feed(bytes));
    const Frame f = r.takeFrame();
    EXPECT_TRUE(f.wrapped);
    EXPECT_TRUE(f.tagged);
    EXPECT_EQ(f.beginSentinel, seal.beginSentinel);
    EXPECT_EQ(f.endSentinel, seal.endSentinel);
    EXPECT_EQ(f.fields[11], QStringLiteral("pay 100"));
    EXPECT_TRUE(VerifyTag(f, seal.key));
    EXPECT_FALSE(VerifyTag(f, TagKey(QStringLiteral("k1"), QStringLiteral("k3"))));
    // The separator keeps "k1"+"k2" apart from "k"+"1k2".
    EXPECT_FALSE(VerifyTag(f, TagKey(QStringLiteral("k"), QStringLiteral("1k2"))));

    // One byte of the message changed on the way: the frame still reads, the
    // tag no longer verifies.
    QByteArray tampered = bytes;
    // The offset of "pay 100" plus 4 is the '1'. The lengths stay the same, so the frame still
    // parses as "pay 900", but the tag no longer matches.
    tampered[tampered.indexOf("pay 100") + 4] = '9';
    FrameReader t;
    ASSERT_TRUE(t.feed(tampered));
    const Frame g = t.takeFrame();
    EXPECT_EQ(g.fields[11], QStringLiteral("pay 900"));
    EXPECT_FALSE(VerifyTag(g, seal.key));

    // An untagged frame never verifies.
    FrameReader u;
    // A frame encoded without a tag fails VerifyTag even with the right key.
    ASSERT_TRUE(u.feed(encode(commandFields())));
    EXPECT_FALSE(VerifyTag(u.takeFrame(), seal.key));
}

TEST(WireCodec, ReplyHeaderFieldsKeepTheirPositions)
{
    udtMessageHeader h;
    h.strCmd = QStringLiteral("02");
    h.strTaskModule = QStringLiteral("MOD");
    h.strTaskTask = QStringLiteral("TASK");
    h.strTransCount = QStringLiteral("17");
    h.strRecSize = QStringLiteral("10");
    h.strNumRecs = QStringLiteral("3");
    h.strRecName = QStringLiteral("000000007822");
    // The header fields are numbered from 1, so position n is read at index n - 1; field(8) reads
    // position 8, strStatus.
    QStringList fields = h.toFields();
    ASSERT_EQ(fields.size(), udtMessageHeader::FieldCount);
    EXPECT_EQ(fields[3 - 1], h.strTaskModule);
    EXPECT_EQ(fields[5 - 1], h.strTaskTask);
    EXPECT_EQ(fields[6 - 1], h.strCmd);
    EXPECT_EQ(fields[17 - 1], h.strTransCount);
    EXPECT_EQ(fields[20 - 1], h.strRecSize);
    EXPECT_EQ(fields[21 - 1], h.strNumRecs);
    EXPECT_EQ(fields[23 - 1], h.strRecName);
    EXPECT_EQ(h.field(8), h.strStatus);

    // A reply carries its header fields followed by further fields: fromFields reads the header
    // back unchanged, and the appended field stays last.
    fields.append(QStringLiteral("text"));
    FrameReader r;
    ASSERT_TRUE(r.feed(EncodeFrame(Reply, fields, {}, DefaultMaxBodyBytes, 1, 2)));
    const Frame f = r.takeFrame();
    const udtMessageHeader back = udtMessageHeader::fromFields(f.fields);
    EXPECT_EQ(back.toFields(), h.toFields());
    EXPECT_EQ(f.fields.last(), QStringLiteral("text"));
}

TEST(WireCodec, TagBytesStayThoseOfHmacSha256OverTheFrameBody)
{
    // Known answers, worked out apart from this code: a published HMAC-SHA256
    // test vector, the empty key over no data, and one whole sealed frame.
    struct Vector {
        QByteArray key, data;
        const char* tag;
    } vectors[] = {
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    // One TagSigner signs the same data twice and must give the expected bytes both times; verify
    // accepts the expected tag, hex-decoded.
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.tag);
        TagSigner signer(v.key);
        QByteArray out(TagBytes, '\0');
        ASSERT_TRUE(signer.sign(v.data.constData(), v.data.size(), out.data()));
        EXPECT_EQ(out.toHex(), QByteArray(v.tag));
        // The prepared key gives the same tag again and again.
        ASSERT_TRUE(signer.sign(v.data.constData(), v.data.size(), out.data()));
        EXPECT_EQ(out.toHex(), QByteArray(v.tag));
        EXPECT_TRUE(signer.verify(v.data.constData(), v.data.size(), QByteArray::fromHex(v.tag).constData()));
    }

    Seal seal;
    seal.wrap = true;
    seal.beginSentinel = QStringLiteral("<<BEGIN");
    seal.endSentinel = QStringLiteral("END>>");
    seal.tag = true;
    seal.key = TagKey(QStringLiteral("k1"), QStringLiteral("k2"));
    const QByteArray pinned("ca376a1d9e2ae07117dc91cbea253a3f5e497af4fe9c69e9692873ccb56b692e");
    const QByteArray oneShot = encode(commandFields(QStringLiteral("pay 100")), seal);
    // The tag is the last TagBytes of the frame, pinned so that any change to what is signed or
    // how it is signed shows up here.
    EXPECT_EQ(oneShot.right(TagBytes).toHex(), pinned);
    const TagSigner signer(seal.key);
    // Given seal.signer, the encoder uses the prepared signer, and its output must be
    // byte-identical to the frame signed from the key.
    seal.signer = &signer;
    const QByteArray prepared = encode(commandFields(QStringLiteral("pay 100")), seal);
    EXPECT_EQ(prepared, oneShot);

    FrameReader r;
    ASSERT_TRUE(r.feed(prepared));
    const Frame f = r.takeFrame();
    EXPECT_TRUE(VerifyTag(f, signer));
    EXPECT_TRUE(VerifyTag(f, seal.key));
    EXPECT_FALSE(VerifyTag(f, TagSigner(TagKey(QStringLiteral("k1"), QStringLiteral("k3")))));
}

TEST(WireCodec, TextOutsideLatin1IsFoundAtEveryPositionOfABlock)
{
    // The check reads several characters at a time; a stray character must be
    // found wherever it falls within or after such a block.
    for (int n : {1, 3, 4, 5, 8, 9, 7822}) {
        // Lengths around 4 and 8 put the stray character at the start, middle and end of a block
        // and in the tail after one; 0xFF is the highest Latin-1 character, so the untouched
        // string must pass.
        for (int at : {0, n / 2, n - 1}) {
            QString text(n, QLatin1Char('\xff'));
            EXPECT_EQ(FirstNonLatin1(text), -1) << n;
            text[at] = QChar(0x100);
            // The result is the 0-based index of the first character above U+00FF, or -1 when
            // there is none, empty strings included.
            EXPECT_EQ(FirstNonLatin1(text), at) << n << " " << at;
        }
    }
    EXPECT_EQ(FirstNonLatin1(QString()), -1);
}
