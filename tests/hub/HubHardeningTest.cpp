// The session server's journal mask at every depth, a settings store whose
// entries have the wrong form, and one that would grow past what is read back.

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "platform/session/DEDaru.h"
#include "runtime/AppError.h"
#include "support/FakeHub.h"
#include "hub/HubConfig.h"
#include "hub/HubCore.h"
#include "protocol/HubProtocol.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"
#include "support/TestEnv.h"

using namespace zol;
using namespace zol::hub;

namespace {

// These are the key names whose values the journal mask must hide wherever they occur.
const QStringList kSecretNames = {
    QStringLiteral("strSessionID"),     QStringLiteral("strCMDSessionID"), QStringLiteral("strKeyString1"),
    QStringLiteral("strKeyString2"),    QStringLiteral("strBeginSentinel"), QStringLiteral("strEndSentinel"),
    QStringLiteral("strSecurityParms"), QStringLiteral("strPasswordKey1"),  QStringLiteral("strPasswordKey2"),
    QStringLiteral("strWEBAPIAUTH"),    QStringLiteral("SID"),              QStringLiteral("parms")};

// The masked text must never contain this value; the test searches for it as plain bytes.
const QString kSecret = QStringLiteral("TOPSECRETVALUE");

// Builds {"$set": [["CMD","visible"],[key,value]]}. The "visible" entry is harmless and must
// survive masking unchanged.
QJsonValue keyedSet(const QString& key, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("$set"), QJsonArray{QJsonArray{QStringLiteral("CMD"), QStringLiteral("visible")},
                                                           QJsonArray{key, value}}}};
}

// Builds a UsersecItem record with a harmless Program field and one extra field holding the value.
QJsonValue record(const QString& field, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("$record"), QStringLiteral("UsersecItem")},
                       {QStringLiteral("Program"), QStringLiteral("visible")},
                       {field, value}};
}

}  // namespace

// Twelve secret keys, four holders and two wrappers, each drawn from three kinds, give 12 × 4 × 3
// × 3 = 432 calls. In each call the secret must vanish, the mask must appear, and every "visible"
// value must remain.
TEST(HubJournalMask, EverySecretKeyIsMaskedInsideEveryContainerAtEveryDepth)
{
    // A secret under its key, then wrapped in each container kind, twice over.
    using Wrap = std::function<QJsonValue(const QJsonValue&)>;
    // Each wrapper buries a value one level deeper: in an array, as the set item keyed Inner, or
    // as a record's Extra field.
    const QList<QPair<const char*, Wrap>> wraps = {
        {"array", [](const QJsonValue& v) { return QJsonValue(QJsonArray{QStringLiteral("visible"), v}); }},
        {"set", [](const QJsonValue& v) { return keyedSet(QStringLiteral("Inner"), v); }},
        {"record", [](const QJsonValue& v) { return record(QStringLiteral("Extra"), v); }},
    };
    // The holders are the ways a secret sits under its key: a set item, a record field, a plain
    // object member, or a set entry with three elements instead of two.
    const QList<QPair<const char*, std::function<QJsonValue(const QString&)>>> holders = {
        {"set item", [](const QString& key) { return keyedSet(key, kSecret); }},
        {"record field", [](const QString& key) { return record(key, kSecret); }},
        {"plain object", [](const QString& key) { return QJsonValue(QJsonObject{{key, kSecret}}); }},
        {"pair of three", [](const QString& key) {
             // The secret fills two places in a three-element entry, so masking only the second
             // element is not enough.
             return QJsonValue(QJsonObject{{QStringLiteral("$set"), QJsonArray{QJsonArray{key, kSecret, kSecret}}}});
         }},
    };
    for (const QString& name : kSecretNames)
        for (const auto& [holderName, holder] : holders)
            for (const auto& [outerName, outer] : wraps)
                for (const auto& [innerName, inner] : wraps) {
                    // Names the combination, so a failure shows which key, holder and wrappers let
                    // the secret through.
                    SCOPED_TRACE(QStringLiteral("%1 as %2 in %3 in %4")
                                     .arg(name, QLatin1String(holderName), QLatin1String(innerName),
                                          QLatin1String(outerName))
                                     .toStdString());
                    // A MessageToNEB call whose single argument is the nested value.
                    const QJsonObject call{{QStringLiteral("call"), 1},
                                           {QStringLiteral("member"), QStringLiteral("MessageToNEB")},
                                           {QStringLiteral("args"), QJsonArray{outer(inner(holder(name)))}}};
                    // Compact JSON keeps the text searches independent of layout.
                    const QByteArray text = QJsonDocument(MaskedCall(call)).toJson(QJsonDocument::Compact);
                    EXPECT_FALSE(text.contains(kSecret.toUtf8())) << text.toStdString();
                    EXPECT_TRUE(text.contains(kMask.toUtf8()));
                    // Masking must not hide too much. The count of "visible" after masking must
                    // equal the count in the unmasked call.
                    EXPECT_EQ(text.count("visible"), QJsonDocument(call).toJson(QJsonDocument::Compact).count("visible"));
                }
}

// Each damaged store must make the HubCore constructor throw a ConfigError saying "is damaged".
// The file must keep its exact bytes afterwards.
TEST(HubSettingsStore, EntriesOfTheWrongFormStopTheStoreAndLeaveItUntouched)
{
    // The damaged forms are: entries that are not objects or that hold numbers in text fields; a
    // numeric Value; a null entry; and a Desc given as an array.
    const QByteArray stores[] = {
        R"({"entries":[5,"x",{"UserID":7,"Value":1.5}]})",
        R"({"entries":[{"UserID":"U","AppID":"A","ModID":"M","Section":"S","Key":"K","Value":1.5}]})",
        R"({"entries":[{"UserID":"U"},null]})",
        R"({"entries":[{"UserID":"U","Desc":["a"]}]})",
    };
    for (const QByteArray& body : stores) {
        SCOPED_TRACE(body.toStdString());
        // The same path is rewritten for every case, so each case starts from its own body only.
        const QString file = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/store/settings.json"), body);
        QJsonObject config = DemoConfig();
        config.insert(QStringLiteral("settingsFile"), file);
        try {
            HubCore core(HubConfig::Parse(config));
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            // Only the fragment "is damaged" is checked. The full message is printed when the
            // fragment is missing.
            EXPECT_TRUE(e.text().contains(QLatin1String("is damaged"))) << e.text().toStdString();
        }
        // Refusing the store must not rewrite or repair the file.
        EXPECT_EQ(zoltest::readFile(file), body);
    }
    // Left-out fields are empty texts, as the store has always read them.
    const QByteArray good = R"({"entries":[{"UserID":"U","Key":"K"}]})";
    // This store leaves out AppID, ModID, Section, Value and Desc, yet it must still load.
    const QString file = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/store/settings.json"), good);
    QJsonObject config = DemoConfig();
    config.insert(QStringLiteral("settingsFile"), file);
    EXPECT_NO_THROW(HubCore(HubConfig::Parse(config)));
}

// An update that would push the store past HubCore::kMaxSettingsBytes raises an error and leaves
// the file as it was. The refused entries are not kept for a later update.
TEST(HubSettingsStore, AStoreThatWouldGrowPastTheBoundIsNotWrittenAndTakesNothing)
{
    // Nothing exists at this path beforehand; the first UpdateSettings creates the file.
    const QString file = zoltest::tempRoot() + QStringLiteral("/bounded/settings.json");
    QJsonObject config = DemoConfig();
    config.insert(QStringLiteral("settingsFile"), file);
    const auto hub = FakeHubLink::Install(config);
    const auto msg = DEDaru::NEBMessage::New();
    // ASSERT stops the test here if the session identifier is refused, since every later step
    // relies on it.
    ASSERT_TRUE(msg->SetNormalProgramInstanceID(QStringLiteral("DEMO0001SESSION0000000000000000001")));
    const auto req = DEDaru::NEBRequest::New();
    const auto entry = [](const QString& key, const QString& value) {
        return DEDaru::udtSettingsEntry{QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"),
                                        QStringLiteral("GENERAL"), key, value, QString()};
    };
    req->AddSettingsUpdate(entry(QStringLiteral("FIRST"), QStringLiteral("1")), false);
    req->UpdateSettings();
    const QByteArray before = zoltest::readFile(file);
    // The store now holds FIRST. These bytes are what the refused write must leave in place.
    ASSERT_TRUE(before.contains("FIRST"));

    // The value is 1 << 20 = 1,048,576 characters of 'v', each one byte in UTF-8.
    const QString big(1 << 20, QLatin1Char('v'));
    // The <= runs bound/size + 1 iterations, so the values alone exceed the bound before any JSON
    // overhead. For example, a bound of 8 MiB gives nine 1 MiB entries.
    for (int i = 0; i <= HubCore::kMaxSettingsBytes / big.size(); ++i)
        req->AddSettingsUpdate(entry(QStringLiteral("BIG%1").arg(i), big), false);
    try {
        req->UpdateSettings();
        ADD_FAILURE() << "a store that could not be read back was written";
    } catch (const vb::AppError& e) {
        // The refusal reaches the caller as ErrPathFileAccess, and its description names the bound
        // in bytes.
        EXPECT_EQ(e.Number, vb::ErrPathFileAccess);
        EXPECT_TRUE(e.Description.contains(QStringLiteral("larger than %1 bytes").arg(HubCore::kMaxSettingsBytes)))
            << e.Description.toStdString();
    }
    // The refused write left the file byte for byte as it was.
    EXPECT_EQ(zoltest::readFile(file), before);

    // The next update writes the store without what was refused.
    req->AddSettingsUpdate(entry(QStringLiteral("SECOND"), QStringLiteral("2")), false);
    // This update must hold only SECOND, so the BIG entries are not still pending from the refused
    // call.
    req->UpdateSettings();
    const QByteArray after = zoltest::readFile(file);
    EXPECT_TRUE(after.contains("FIRST") && after.contains("SECOND"));
    EXPECT_FALSE(after.contains("BIG0"));
    // The store as written loads again, showing it stayed within what is read back.
    EXPECT_NO_THROW(HubCore(HubConfig::Parse(config)));
}
