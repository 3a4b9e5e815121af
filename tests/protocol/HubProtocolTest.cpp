// The session protocol's wire form: values through a frame and back, frames
// split, joined and broken, the journal's mask, and the private socket folder.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/AppError.h"
#include "protocol/HubPaths.h"
#include "protocol/HubProtocol.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"
#include "support/TestEnv.h"

using namespace zol;
using namespace zol::hub;
using DEDaru::udtListDisplay;
using DEDaru::udtSelection;
using DEDaru::udtSettingsEntry;

namespace {

const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

udtSettingsEntry entry(const QString& section, const QString& key, const QString& value = {},
                       const QString& desc = {})
{
    return {QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"), section, key, value, desc};
}

}  // namespace

// ---- Wire form ---------------------------------------------------------------

TEST(HubProtocolTest, ValuesSurviveTheWire)
{
    auto inner = ZOLCollection::New();
    inner->Add(QStringLiteral("x"));
    inner->Add(7, QStringLiteral("n"));
    auto set = ZOLCollection::New();
    set->Add(QVariant::fromValue(inner), QStringLiteral("Inner"));
    // The two records sit inside the collection rather than at the top of the list, so they must
    // survive being encoded at depth as well as at the top.
    udtSelection sel{QStringLiteral("YrNo"), QStringLiteral("24"), 1, 2, QStringLiteral("00"), true};
    set->Add(QVariant::fromValue(sel), QStringLiteral("SetSelection01"));
    udtListDisplay ld;
    ld.FieldName1 = QStringLiteral("No");
    ld.Delimiter1 = QStringLiteral(" - ");
    ld.Len4 = 9;
    set->Add(QVariant::fromValue(ld), QStringLiteral("ListFields"));

    // The list covers trailing spaces, a null QString, the smallest int (written as -2147483647 -
    // 1 because 2147483648 does not fit an int literal), an invalid QVariant, a string list, a
    // nested collection and two records.
    const QVariantList values = {QStringLiteral("text  "), QString(), 42, -2147483647 - 1, true, QVariant(),
                                 QStringList{QStringLiteral("a"), QStringLiteral("b")}, QVariant::fromValue(set),
                                 QVariant::fromValue(entry(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"))),
                                 QVariant::fromValue(DEDaru::UsersecItem{QStringLiteral("P"), QStringLiteral("q")})};
    // Through the bytes of a frame, as over the socket.
    FrameReader reader;
    // One frame is encoded and fed whole, so exactly one object must come out, carrying the
    // encoded list under "args".
    const QList<QJsonObject> frames =
        reader.feed(EncodeFrame(QJsonObject{{QStringLiteral("args"), EncodeArgs(values)}}));
    ASSERT_EQ(frames.size(), 1);
    const QVariantList back = DecodeArgs(frames.first().value(QStringLiteral("args")));
    ASSERT_EQ(back.size(), values.size());
    for (int i : {0, 1, 2, 3, 4, 6, 8, 9})
        EXPECT_EQ(back.at(i), values.at(i)) << i;
    EXPECT_FALSE(back.at(5).isValid());

    // ASSERT_TRUE stops the test here if the eighth value did not decode back into a collection.
    const ZOLCollectionPtr s = AsCollection(back.at(7));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Keys(), set->Keys());
    const ZOLCollectionPtr in = AsCollection(s->Item(QStringLiteral("Inner")));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Keys(), (QStringList{QString(), QStringLiteral("n")}));
    // Item(2) reads the second item added, the 7 keyed "n", so Item counts positions from 1.
    EXPECT_EQ(in->Item(2).toInt(), 7);
    EXPECT_EQ(s->Item(QStringLiteral("SetSelection01")).value<udtSelection>(), sel);
    EXPECT_EQ(s->Item(QStringLiteral("ListFields")).value<udtListDisplay>(), ld);
    EXPECT_NE(s.get(), set.get());  // a copy, as across processes
}

TEST(HubProtocolTest, FramesSplitJoinedAndBroken)
{
    const QByteArray a = EncodeFrame(QJsonObject{{QStringLiteral("n"), 1}});
    const QByteArray b = EncodeFrame(QJsonObject{{QStringLiteral("n"), 2}});

    FrameReader split;
    QList<QJsonObject> got;
    // Fed one byte at a time, the reader must hold every partial frame and hand out both objects
    // only once each is complete, with nothing left over.
    const QByteArray both = a + b;
    for (char ch : both)
        got += split.feed(QByteArray(1, ch));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(1).value(QStringLiteral("n")).toInt(), 2);
    EXPECT_FALSE(split.hasPartialFrame());

    FrameReader joined;
    // Both frames plus the first 3 bytes of a third: two objects come out, and those 3 bytes stay
    // held as a partial frame.
    EXPECT_EQ(joined.feed(both + a.left(3)).size(), 2);
    EXPECT_TRUE(joined.hasPartialFrame());

    const QByteArray broken[] = {
        QByteArray::fromHex("00000000"),                                  // empty frame
        QByteArray::fromHex("7fffffff"),                                  // over the size cap
        QByteArray::fromHex("00000003") + "abc",                          // not JSON
        QByteArray::fromHex("00000002") + "[]",                           // not an object
    };
    // A fresh reader for each case, so the outcome of one broken input cannot carry into the next.
    for (const QByteArray& bytes : broken) {
        FrameReader r;
        EXPECT_THROW(r.feed(bytes), ProtocolError) << bytes.toHex().toStdString();
    }
    // A record marker with a field of the wrong type ("two" given as text for Length) is refused,
    // as is an object carrying only an unrecognised key.
    EXPECT_THROW(DecodeValue(QJsonObject{{QStringLiteral("$record"), QStringLiteral("udtSelection")},
                                         {QStringLiteral("Length"), QStringLiteral("two")}}),
                 ProtocolError);
    EXPECT_THROW(DecodeValue(QJsonObject{{QStringLiteral("other"), 1}}), ProtocolError);
}

TEST(HubProtocolTest, JournalMasksSecrets)
{
    // ProcessSecurity is stored under CMD and k1 under strKeyString1; the test expects only the
    // item under strKeyString1 to be masked, so masking goes by key or member name, not by value.
    auto set = ZOLCollection::New();
    set->Add(QStringLiteral("ProcessSecurity"), QStringLiteral("CMD"));
    set->Add(QStringLiteral("k1"), QStringLiteral("strKeyString1"));
    auto call = [](const char* member, const QVariantList& args) {
        return MaskedCall(QJsonObject{{QStringLiteral("member"), QLatin1String(member)},
                                      {QStringLiteral("args"), EncodeArgs(args)}});
    };
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonArray{call("SetNormalProgramInstanceID", {kSid}), call("strKeyString2", {QStringLiteral("k2")}),
                                 call("set", {0, QStringLiteral("strEndSentinel"), QStringLiteral("END")}),
                                 call("MessageToNEB", {QVariant::fromValue(set)}),
                                 call("strUserName", {QStringLiteral("USER01")})})
            .toJson());
    for (const QString& secret : {kSid, QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("END")})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    // Four masks in all: the session id passed to SetNormalProgramInstanceID, k2 passed to
    // strKeyString2, END named by strEndSentinel in the set call, and k1 in the collection; USER01
    // under strUserName stays visible.
    EXPECT_EQ(text.count(kMask), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("ProcessSecurity")));
    EXPECT_TRUE(text.contains(QStringLiteral("USER01")));
}

// A call may carry megabytes in one text, at any depth: the journal keeps
// each text's start and length, and a secret is still masked whatever its
// size.
TEST(HubProtocolTest, JournalKeepsTheStartAndLengthOfALongText)
{
    const QString huge(4 * 1024 * 1024, QChar(1));
    auto set = ZOLCollection::New();
    set->Add(huge, QStringLiteral("CMD"));
    set->Add(huge, QStringLiteral("strKeyString1"));
    const QJsonObject masked =
        MaskedCall(QJsonObject{{QStringLiteral("member"), huge},
                               {QStringLiteral("args"), EncodeArgs({huge, QVariant::fromValue(set)})}});
    const QByteArray line = QJsonDocument(masked).toJson(QJsonDocument::Compact);
    // Four texts (member, first argument, the CMD item and the strKeyString1 item) at up to 1000
    // kept characters of 6 bytes each come to about 24000 bytes, under the 26400 bound; the full
    // texts would be megabytes.
    EXPECT_LT(line.size(), 4 * 6 * 1100) << line.size();  // four texts, each escaped as \u0001
    const QString text = QString::fromUtf8(line);
    // Three texts are cut with a note; the fourth, under strKeyString1, is replaced whole by one
    // mask.
    EXPECT_EQ(text.count(QStringLiteral(" ... (first 1000 of 4194304 characters)")), 3);
    EXPECT_EQ(text.count(kMask), 1);
    // A text of exactly 1000 characters is kept unchanged, so only texts longer than 1000 are cut.
    const QString shortText(1000, QLatin1Char('s'));
    EXPECT_EQ(MaskedCall(QJsonObject{{QStringLiteral("member"), shortText}}).value(QStringLiteral("member")),
              shortText);
}

// ---- Socket folder -----------------------------------------------------------

TEST(HubPathsTest, SocketFolderIsPrivate)
{
    // With ZOLHUB_SOCKET unset, the path falls back to the zolhub folder under XDG_RUNTIME_DIR;
    // once the variable is set it is used as given, and the state file sits beside the socket.
    qunsetenv("ZOLHUB_SOCKET");
    EXPECT_EQ(DefaultSocketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/zolhub/hub.sock"));
    qputenv("ZOLHUB_SOCKET", "/somewhere/x.sock");
    EXPECT_EQ(DefaultSocketPath(), QStringLiteral("/somewhere/x.sock"));
    EXPECT_EQ(StateFilePath(QStringLiteral("/somewhere/x.sock")), QStringLiteral("/somewhere/state.json"));

    // Neither a nor b exists yet: PrepareSocketFolder creates both, returns an empty string on
    // success and leaves the socket's folder at mode 0700.
    const QString fresh = zoltest::tempRoot() + QStringLiteral("/a/b/hub.sock");
    EXPECT_EQ(PrepareSocketFolder(fresh), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(zoltest::tempRoot() + QStringLiteral("/a/b")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The folder is opened to 0755 after it is made, so PrepareSocketFolder reports it as open to
    // other users and CheckSocketFolder names the mode in octal; a folder that does not exist is
    // reported as such.
    const QString open = zoltest::makeDir(QStringLiteral("open")) + QStringLiteral("/hub.sock");
    ::chmod(QFile::encodeName(zoltest::tempRoot() + QStringLiteral("/open")).constData(), 0755);
    EXPECT_TRUE(PrepareSocketFolder(open).contains(QStringLiteral("open to other users")));
    EXPECT_TRUE(CheckSocketFolder(open).contains(QStringLiteral("0755")));
    EXPECT_TRUE(CheckSocketFolder(zoltest::tempRoot() + QStringLiteral("/none/hub.sock")).contains(QStringLiteral("does not exist")));
}
