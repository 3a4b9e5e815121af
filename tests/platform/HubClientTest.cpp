// The session server's client objects against the in-process fake, the
// stand-in's own rules (settings, extracts, security).

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runtime/AppError.h"
#include "platform/session/DEDaru.h"
#include "support/FakeHub.h"
#include "hub/HubConfig.h"
#include "protocol/HubPaths.h"
#include "protocol/HubProtocol.h"
#include "support/HubProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using namespace zol::hub;
using DEDaru::udtListDisplay;
using DEDaru::udtSelection;
using DEDaru::udtSettingsEntry;

namespace {

using zoltest::errorOf;
// Polls through zoltest::waitUntil for up to 5000 ms by default and returns whether done became
// true in time.
constexpr auto runUntil = [](const std::function<bool()>& done, int limitMs = 5000) { return zoltest::waitUntil(done, limitMs); };

// The session identifier that the server admits; the tests compare stored forms of it against its
// value padded to 34 characters.
const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

// Runs 20 rounds of processEvents so that queued signals are delivered without waiting on any
// condition.
void drainEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Builds a settings entry whose first three fields are fixed, with the given section, key, value
// and description; value and description default to empty.
udtSettingsEntry entry(const QString& section, const QString& key, const QString& value = {},
                       const QString& desc = {})
{
    return {QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"), section, key, value, desc};
}

// A server (the in-process fake, or the real zolhub process when asked) and
// an admitted message object with a request object.
struct Session {
    // Only one of real and fake is set, chosen by overProcess.
    std::unique_ptr<zoltest::Hub> real;
    std::shared_ptr<FakeHubLink> fake;
    std::shared_ptr<DEDaru::NEBMessage> msg;
    std::shared_ptr<DEDaru::NEBRequest> req;
    // Every DoneGettingSettings answer in arrival order, together with its last flag.
    QList<QPair<udtSettingsEntry, bool>> answers;
    // Counts DoneUpdatingSettings signals.
    int updated = 0;

    // With admit false the message object stays unadmitted, so tests can check the gating.
    explicit Session(bool admit = true, bool overProcess = false)
    {
        if (overProcess) {
            real = std::make_unique<zoltest::Hub>();
            EXPECT_TRUE(real->start());
        } else {
            fake = FakeHubLink::Install();
        }
        msg = DEDaru::NEBMessage::New();
        if (admit) {
            EXPECT_TRUE(msg->SetNormalProgramInstanceID(kSid));
        }
        req = DEDaru::NEBRequest::New();
        // Both lambdas capture this, so the Session must stay at its address for as long as req
        // can signal.
        QObject::connect(req.get(), &DEDaru::NEBRequest::DoneGettingSettings,
                         [this](const udtSettingsEntry& se, bool last) { answers.append({se, last}); });
        QObject::connect(req.get(), &DEDaru::NEBRequest::DoneUpdatingSettings, [this] { ++updated; });
    }

    void write(const udtSettingsEntry& e, bool clear = false) { req->AddSettingsUpdate(e, clear); }
    // Clears answers first so that only this read's answers come back, queues each request with
    // its clear flag, asks once, and waits for an answer whose last flag is set.
    QList<QPair<udtSettingsEntry, bool>> read(const QList<QPair<udtSettingsEntry, bool>>& requests)
    {
        answers.clear();
        for (const auto& [e, clear] : requests)
            req->AddSettingsRequest(e, clear);
        req->GetRequestedSettings();
        EXPECT_TRUE(runUntil([&] { return !answers.isEmpty() && answers.last().second; }));
        return answers;
    }
};

QStringList keysOf(const QList<QPair<udtSettingsEntry, bool>>& answers)
{
    QStringList keys;
    for (const auto& a : answers)
        keys << a.first.Section + QLatin1Char('/') + a.first.Key + QLatin1Char('=') + a.first.Value;
    return keys;
}

}  // namespace


// ---- Admission, errors, events -----------------------------------------------

TEST(HubClientTest, AdmissionGatesEveryCallButTheProcessId)
{
    // Unadmitted, the object still takes lngProcessID, but reads and settings requests raise
    // ErrAutomation.
    Session s(false);
    s.msg->Let(QStringLiteral("lngProcessID"), 4242);
    EXPECT_EQ(errorOf([&] { s.msg->Get(QStringLiteral("strUserName")); }), vb::ErrAutomation);
    EXPECT_EQ(errorOf([&] { s.req->GetRequestedSettings(); }), vb::ErrAutomation);

    // An unknown identifier is refused and leaves the object unadmitted.
    EXPECT_FALSE(s.msg->SetNormalProgramInstanceID(QStringLiteral("NOSUCHSESSION")));
    EXPECT_EQ(errorOf([&] { s.msg->Get(QStringLiteral("strUserName")); }), vb::ErrAutomation);

    // The identifier as the command line gives it: padded to 34.
    EXPECT_FALSE(s.msg->SetNormalProgramInstanceID(kSid.left(20).leftJustified(34)));
    EXPECT_TRUE(s.msg->SetNormalProgramInstanceID(kSid));
    EXPECT_EQ(s.msg->Get(QStringLiteral("strSessionID")).toString(), kSid.leftJustified(34));
    EXPECT_EQ(s.msg->Get(QStringLiteral("strUserName")).toString(), QStringLiteral("USER01"));
    EXPECT_EQ(s.msg->Get(QStringLiteral("lngConnectionWaitTime")).toInt(), 180);
    EXPECT_EQ(s.msg->Get(QStringLiteral("booCanLog")).toBool(), true);
    EXPECT_EQ(s.msg->Get(QStringLiteral("strKeyString1")).toString().size(), 32);  // "generate"

    // The request object made before admission shares it now.
    s.req->GetRequestedSettings();
    // The request object reports the same ClientSessID as the message object, so the admission
    // made later is shared.
    EXPECT_EQ(s.req->lngClientSessID(), s.msg->Get(QStringLiteral("ClientSessID")).toInt());
}

TEST(HubClientTest, ValuesSetAndReadBack)
{
    Session s;
    s.msg->Let(QStringLiteral("lnghWndfrmMain"), 77);
    // Trailing spaces are kept on the way back.
    s.msg->Let(QStringLiteral("strServer"), QStringLiteral("host  "));
    EXPECT_EQ(s.msg->Get(QStringLiteral("lnghWndfrmMain")).toInt(), 77);
    EXPECT_EQ(s.msg->Get(QStringLiteral("strServer")).toString(), QStringLiteral("host  "));
    // Member names in any case; a read repeated after a change sees the change.
    EXPECT_EQ(s.msg->Get(QStringLiteral("STRSERVER")).toString(), QStringLiteral("host  "));
    s.msg->Let(QStringLiteral("strserver"), QStringLiteral("other"));
    EXPECT_EQ(s.msg->Get(QStringLiteral("strServer")).toString(), QStringLiteral("other"));
    EXPECT_EQ(s.msg->Get(QStringLiteral("strUserXrefNo")).toString(), QString());
    EXPECT_EQ(s.msg->Get(QStringLiteral("ServerDate")).toString().size(), 8);

    // lngHUBInstanceID can be read but refuses Let. Unknown names raise ErrNotSupported in both
    // directions, and a non-numeric string into a numeric member raises ErrTypeMismatch.
    EXPECT_EQ(errorOf([&] { s.msg->Let(QStringLiteral("lngHUBInstanceID"), 5); }), vb::ErrNotSupported);
    EXPECT_EQ(errorOf([&] { s.msg->Get(QStringLiteral("strNoSuchValue")); }), vb::ErrNotSupported);
    EXPECT_EQ(errorOf([&] { s.msg->Let(QStringLiteral("lngConnectionWaitTime"), QStringLiteral("soon")); }),
              vb::ErrTypeMismatch);

    // An empty ServerDate from the server reads back as an empty string instead of eight
    // characters.
    s.fake->SetValue(QStringLiteral("ServerDate"), QStringLiteral(""));
    EXPECT_EQ(s.msg->Get(QStringLiteral("ServerDate")).toString(), QString());
}

TEST(HubClientTest, EventsArriveThroughTheLoopNeverInsideTheCall)
{
    Session s;
    QStringList seen;
    QObject::connect(s.msg.get(), &DEDaru::NEBMessage::MessageFromNEB, [&](const ZOLCollectionPtr& c) {
        seen << (c->Exists(QStringLiteral("CMD")) ? c->Item(QStringLiteral("CMD")).toString()
                                                  : QStringLiteral("<none>"));
    });
    auto cmd = ZOLCollection::New();
    cmd->Add(QStringLiteral("lockapp"), QStringLiteral("CMD"));
    s.fake->Send(cmd);
    s.fake->Send(ZOLCollection::New());
    // A call made while events wait does not deliver them.
    EXPECT_EQ(s.msg->Get(QStringLiteral("strUserName")).toString(), QStringLiteral("USER01"));
    s.write(entry(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1")));
    s.req->UpdateSettings();
    // Neither MessageFromNEB nor DoneUpdatingSettings fired during Get or UpdateSettings; both
    // wait for the event loop.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(s.updated, 0);

    // runUntil spins the loop, and the messages arrive in the order they were sent.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2 && s.updated == 1; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("lockapp"), QStringLiteral("<none>")}));
}

TEST(HubClientTest, ReleasedLostAndFailedCalls)
{
    Session s;
    // The next MessageToNEB fails with error 5, which reaches the caller as the AppError number.
    s.fake->FailNext(QStringLiteral("MessageToNEB"), 5);
    EXPECT_EQ(errorOf([&] { s.msg->MessageToNEB(ZOLCollection::New(), ZOLCollection::New()); }), 5);
    // Only that one call fails; the Get that follows succeeds.
    EXPECT_EQ(s.msg->Get(QStringLiteral("lngHUBInstanceID")).toInt(), 1);  // one failure only

    // After Release this message object raises ErrObjectNotSet, while the request object keeps
    // working on the shared link.
    s.msg->Release();
    EXPECT_EQ(errorOf([&] { s.msg->Get(QStringLiteral("lngHUBInstanceID")); }), vb::ErrObjectNotSet);
    EXPECT_EQ(s.req->lngClientSessID(), s.req->lngClientSessID());  // the link lives on for the others

    // Once the link is killed, calls on existing objects and the creation of new ones raise
    // ErrServerUnavailable.
    s.fake->Kill();
    EXPECT_EQ(errorOf([&] { s.req->lngClientSessID(); }), vb::ErrServerUnavailable);
    EXPECT_EQ(errorOf([&] { DEDaru::NEBMessage::New(); }), vb::ErrServerUnavailable);
}

TEST(HubClientTest, NoServerToConnectTo)
{
    // Drops the shared link so that New must connect again, this time to a socket path in an empty
    // directory.
    DropSharedLink();
    qputenv("ZOLHUB_SOCKET", (zoltest::makeDir(QStringLiteral("nohub")) + QStringLiteral("/hub.sock")).toLocal8Bit());
    ::chmod(QFile::encodeName(zoltest::tempRoot() + QStringLiteral("/nohub")).constData(), 0700);
    try {
        DEDaru::NEBMessage::New();
        FAIL() << "no error";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, vb::ErrServerUnavailable);
        // The description says that the server is not running.
        EXPECT_TRUE(e.Description.contains(QStringLiteral("zolhub is not running")));
    }
}

// ---- Requests of the message object ------------------------------------------

TEST(HubClientTest, SecurityUsersecLookupsAndHelp)
{
    Session s;
    // Before any ProcessSecurity there is no module collection for the year, so the pointer is
    // null.
    EXPECT_FALSE(s.msg->colModuleSecForYear(QStringLiteral("24")));  // before any ProcessSecurity

    auto to = ZOLCollection::New();
    to->Add(QStringLiteral("ProcessSecurity"), QStringLiteral("CMD"));
    to->Add(QStringLiteral("Setup"), QStringLiteral("Mode"));
    to->Add(QStringLiteral("24"), QStringLiteral("FiscalYear"));
    // The ModID is passed padded; the modules come back under trimmed keys such as GLRPTS.
    to->Add(QStringLiteral("ZFINANCE        GLRPTS          "), QStringLiteral("ModID"));
    auto from = ZOLCollection::New();
    s.msg->MessageToNEB(to, from);
    EXPECT_EQ(from->Item(QStringLiteral("Result")).toString(), QStringLiteral("OK"));
    const ZOLCollectionPtr modules = s.msg->colModuleSecForYear(QStringLiteral("24"));
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->Keys(), (QStringList{QStringLiteral("GLRPTS"), QStringLiteral("VAVOZO")}));
    EXPECT_EQ(s.msg->colTaskSecForYear(QStringLiteral("24"))->Count(), 1);
    // Only the processed year has a collection; year 23 gives null.
    EXPECT_FALSE(s.msg->colTaskSecForYear(QStringLiteral("23")));

    auto all = ZOLCollection::New();
    all->Add(QStringLiteral("UsersecRequestAll"), QStringLiteral("CMD"));
    auto reply = ZOLCollection::New();
    s.msg->MessageToNEB(all, reply);
    // UsersecRequestAll fills the reply with one UsersecItem per program, two here.
    ASSERT_EQ(reply->Count(), 2);
    EXPECT_EQ(reply->Item(1).value<DEDaru::UsersecItem>().Program, QStringLiteral("GLRPT01"));
    // "glrpt01 " finds GLRPT01 regardless of case and trailing space; an unknown program gives an
    // empty string.
    EXPECT_EQ(s.msg->ProcessRequestForUSERSEC(QStringLiteral("glrpt01 "), 2, 2), QStringLiteral("YN"));
    EXPECT_EQ(s.msg->ProcessRequestForUSERSEC(QStringLiteral("NONE"), 1, 4), QString());

    auto bad = ZOLCollection::New();
    bad->Add(QStringLiteral("NoSuchRequest"), QStringLiteral("CMD"));
    // An unknown CMD raises ErrInvalidCall.
    EXPECT_EQ(errorOf([&] { s.msg->MessageToNEB(bad, ZOLCollection::New()); }), vb::ErrInvalidCall);

    struct Lookup {
        const char* app;
        const char* module;
        const char* ip;
        const char* port;
    };
    // Application and module names match in any case, and an unknown pair returns the defaults
    // passed in.
    for (const Lookup& l : {Lookup{"ZFINANCE", "VAVOZO", "127.0.0.1", "29432"}, Lookup{"zsystem", "NEB", "127.0.0.1", "29412"},
                            Lookup{"ZSYSTEM", "JOBMENU", "127.0.0.1", "29428"}, Lookup{"NOAPP", "NOMOD", "dflt", "1234"}}) {
        EXPECT_EQ(s.msg->GetServerIPFromModuleName(QLatin1String(l.app), QLatin1String(l.module), QStringLiteral("dflt")),
                  QLatin1String(l.ip));
        EXPECT_EQ(s.msg->GetServerPortFromModuleName(QLatin1String(l.app), QLatin1String(l.module), QStringLiteral("1234")),
                  QLatin1String(l.port));
    }

    QString full;
    // HelpFindKey writes the composed key, joined with dots, into its out parameter.
    s.msg->HelpFindKey(QStringLiteral("mtus"), QStringLiteral("GLRPT01"), QStringLiteral("us"), full);
    EXPECT_EQ(full, QStringLiteral("mtus.us.GLRPT01"));
    s.msg->HelpAddRequest(QStringLiteral("open"), QStringLiteral("mtus"), QString(), QString());
    // The fake records each call, and HelpAddRequest shows up as the last one under that member
    // name.
    EXPECT_EQ(s.fake->Calls.last().value(QStringLiteral("member")).toString(), QStringLiteral("HelpAddRequest"));
    EXPECT_FALSE(s.msg->booHUBSessComboUsed());
}

// ---- Settings ----------------------------------------------------------------

// The settings rules hold alike in the fake and over the real process's socket.
class HubSettingsRules : public ::testing::TestWithParam<bool> {
protected:
    // With GetParam true the session runs against a separate hub process; with false it runs
    // against the in-process fake.
    Session s{true, GetParam()};
};
// Names the two instances "fake" and "zolhub".
INSTANTIATE_TEST_SUITE_P(FakeAndProcess, HubSettingsRules, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "zolhub" : "fake"; });

TEST_P(HubSettingsRules, NoMatchGivesOneEmptyLastEvent)
{
    // An empty key reads a whole section; with nothing stored the answer is a single default entry
    // flagged last.
    const auto got = s.read({{entry(QStringLiteral("GENERAL"), QString()), true}});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first().first, udtSettingsEntry{});
    EXPECT_TRUE(got.first().second);
}

TEST(HubSettingsTest, WritesAreStoredBeforeUpdateReturnsAndSeenByTheNextRead)
{
    Session s;
    s.write(entry(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("first")), true);
    s.write(entry(QStringLiteral("GENERAL"), QStringLiteral("B"), QStringLiteral("2")));
    s.write(entry(QStringLiteral("MESSAGES"), QStringLiteral("M1"), QStringLiteral("hello")));
    // Writes stay queued until UpdateSettings, which empties the queue.
    EXPECT_TRUE(s.req->booIfHaveSettingsToUpdate());
    s.req->UpdateSettings();
    EXPECT_FALSE(s.req->booIfHaveSettingsToUpdate());

    // On disk before anything else runs: the program may end right here.
    const QString file = s.fake->Core().Config().settingsFile;
    EXPECT_TRUE(file.startsWith(zoltest::tempRoot()));
    const QByteArray stored = zoltest::readFile(file);
    EXPECT_TRUE(stored.contains("hello"));

    // Answers follow the order of the requests, only the final one is flagged last, and the
    // description is kept.
    const auto got = s.read({{entry(QStringLiteral("GENERAL"), QString()), true},
                             {entry(QStringLiteral("MESSAGES"), QString()), false}});
    EXPECT_EQ(keysOf(got), (QStringList{QStringLiteral("GENERAL/A=1"), QStringLiteral("GENERAL/B=2"),
                                        QStringLiteral("MESSAGES/M1=hello")}));
    EXPECT_EQ((QList<bool>{got.at(0).second, got.at(1).second, got.at(2).second}), (QList<bool>{false, false, true}));
    EXPECT_EQ(got.first().first.Desc, QStringLiteral("first"));

    // A new server on the same store finds them.
    Session again;
    EXPECT_EQ(again.read({{entry(QStringLiteral("GENERAL"), QStringLiteral("B")), false}}).first().first.Value,
              QStringLiteral("2"));
}

TEST_P(HubSettingsRules, ClearPreviousInEachForm)
{
    for (const char* k : {"A", "B"})
        s.write(entry(QStringLiteral("GENERAL"), QLatin1String(k), QStringLiteral("old")));
    for (const char* k : {"M1", "M2"})
        s.write(entry(QStringLiteral("MESSAGES"), QLatin1String(k), QStringLiteral("m")));
    s.req->UpdateSettings();

    // A keyed write with the flag replaces its own key and drops no other.
    s.write(entry(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("new")), true);
    // An empty key with the flag empties the section and is not stored.
    s.write(entry(QStringLiteral("MESSAGES"), QString()), true);
    s.req->UpdateSettings();

    // A read with the flag drops the reads queued before it.
    const auto got = s.read({{entry(QStringLiteral("MESSAGES"), QString()), false},
                             {entry(QStringLiteral("GENERAL"), QString()), true},
                             {entry(QStringLiteral("MESSAGES"), QString()), false}});
    // MESSAGES was emptied, and the flagged GENERAL read dropped the MESSAGES read queued before
    // it. So only GENERAL comes back, with A replaced and B kept.
    EXPECT_EQ(keysOf(got), (QStringList{QStringLiteral("GENERAL/A=new"), QStringLiteral("GENERAL/B=old")}));
}

TEST_P(HubSettingsRules, ANewerSendDropsWhatIsLeftOfTheOlderAnswer)
{
    for (const char* k : {"A", "B", "C"})
        s.write(entry(QStringLiteral("GENERAL"), QLatin1String(k), QStringLiteral("v")));
    s.write(entry(QStringLiteral("MESSAGES"), QStringLiteral("M"), QStringLiteral("m")));
    // Seeds four entries and drains events so that DoneUpdatingSettings is out of the way before
    // the reads.
    s.req->UpdateSettings();
    drainEvents();

    int lastOnes = 0;
    bool resent = false;
    // On the first GENERAL answer this handler clears answers and sends a flagged MESSAGES read;
    // the rest of the GENERAL answer must then never arrive.
    QObject::connect(s.req.get(), &DEDaru::NEBRequest::DoneGettingSettings, [&](const udtSettingsEntry&, bool last) {
        lastOnes += last;
        if (!resent) {  // the program reads again while the first answer arrives
            resent = true;
            s.answers.clear();
            s.req->AddSettingsRequest(entry(QStringLiteral("MESSAGES"), QString()), true);
            s.req->GetRequestedSettings();
        }
    });
    s.req->AddSettingsRequest(entry(QStringLiteral("GENERAL"), QString()), true);
    s.req->GetRequestedSettings();
    ASSERT_TRUE(runUntil([&] { return lastOnes > 0; }));
    drainEvents();
    // Exactly one last flag arrives, the one for MESSAGES, and answers holds only its entry.
    EXPECT_EQ(lastOnes, 1);
    EXPECT_EQ(keysOf(s.answers), QStringList{QStringLiteral("MESSAGES/M=m")});
}

TEST(HubSettingsTest, ADamagedStoreIsRefusedAndLeftAlone)
{
    // The settings store is a truncated JSON file.
    const QString file = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/bad/settings.json"), "{\"entries\": [");
    QJsonObject config = DemoConfig();
    config.insert(QStringLiteral("settingsFile"), file);
    // HubCore refuses the store with ConfigError, and the file's content is unchanged.
    EXPECT_THROW(HubCore(HubConfig::Parse(config)), ConfigError);
    EXPECT_EQ(zoltest::readFile(file), QByteArray("{\"entries\": ["));
}

// ---- Master files ------------------------------------------------------------

TEST(HubMasterFileTest, StartUpExtractFromInsideTheEvent)
{
    Session s;
    ZOLCollectionPtr district;
    ZOLCollectionPtr fields;
    // SetupMF and ReturnMFAsCollection are called from inside the DoneGettingMF handler, which
    // fires after s.fake->MasterFiles().
    QObject::connect(s.req.get(), &DEDaru::NEBRequest::DoneGettingMF, [&] {
        auto p = ZOLCollection::New();
        // Keeps only the rows of year 24, as the count below shows.
        p->Add(QVariant::fromValue(udtSelection{QStringLiteral("YrNo"), QStringLiteral("24"), 1, 2,
                                                QStringLiteral("00"), true}),
               QStringLiteral("SetSelection01"));
        // Item text is the No field formatted "00", then " - ", then Name, giving "01 - North".
        udtListDisplay list;
        list.FieldName1 = QStringLiteral("No");
        list.Start1 = 1;
        list.Delimiter1 = QStringLiteral(" - ");
        list.Format1 = QStringLiteral("00");
        list.FieldName2 = QStringLiteral("Name");
        list.Start2 = 1;
        list.Len2 = 30;
        p->Add(QVariant::fromValue(list), QStringLiteral("ListFields"));
        // Tags are the No field alone, formatted "00".
        udtListDisplay tags;
        tags.FieldName1 = QStringLiteral("No");
        tags.Start1 = 1;
        tags.Format1 = QStringLiteral("00");
        p->Add(QVariant::fromValue(tags), QStringLiteral("TagFields"));
        for (const auto& [k, v] : {std::pair{"SortFieldName1", "No"}, {"SortAlpha1", "No"}, {"SortASC1", "Yes"},
                                   {"MFName", "GLDSYS.DISTRICT"}, {"SaveMFName", "DISTRICT"}})
            p->Add(QLatin1String(v), QLatin1String(k));
        s.req->SetupMF(p);
        district = s.req->ReturnMFAsCollection(p);

        p->Clear();
        for (const auto& [k, v] : {std::pair{"SortFieldName1", "FieldId"}, {"SortAlpha1", "No"}, {"SortASC1", "Yes"},
                                   {"MFName", "GLDSYS.M_FIELD_MASTER"}, {"SaveMFName", "M_FIELD_MASTER"}})
            p->Add(QLatin1String(v), QLatin1String(k));
        s.req->SetupMF(p);
        fields = s.req->ReturnMFAsCollection(p);
    });
    // fields is assigned last inside the handler, so waiting for it covers both extracts.
    s.fake->MasterFiles();
    ASSERT_TRUE(runUntil([&] { return fields != nullptr; }));

    ASSERT_TRUE(district);
    EXPECT_EQ(district->Count(), 4);  // two rows of year 24, the texts and the tags
    EXPECT_EQ(district->Item(QStringLiteral("ITEM_DATA")).toStringList(),
              (QStringList{QStringLiteral("01 - North"), QStringLiteral("02 - South")}));
    EXPECT_EQ(district->Item(QStringLiteral("TAG_DATA")).toStringList(),
              (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // Item 1 is the first row, held as a collection of its fields.
    EXPECT_EQ(AsCollection(district->Item(1))->Item(QStringLiteral("Name")).toString(), QStringLiteral("North"));
    // Sorted as numbers ("SortAlpha1" "No"): 3 before 12.
    EXPECT_EQ(fields->Item(QStringLiteral("ITEM_DATA")).toStringList(),
              (QStringList{QStringLiteral("3"), QStringLiteral("12")}));

    // GetMF finds the extract saved under SaveMFName; an unknown name gives an empty collection,
    // not an error.
    EXPECT_EQ(s.req->GetMF(QStringLiteral("DISTRICT"))->Count(), 4);
    EXPECT_EQ(s.req->GetMF(QStringLiteral("UNKNOWN"))->Count(), 0);
    EXPECT_EQ(s.req->ADDMF(QStringLiteral("GLDSYS.DISTRICT"), QString(), QString()), 1);

    auto unknown = ZOLCollection::New();
    unknown->Add(QStringLiteral("GLDSYS.NOPE"), QStringLiteral("MFName"));
    // An unknown MFName raises ErrFileNotFound.
    EXPECT_EQ(errorOf([&] { s.req->ReturnMFAsCollection(unknown); }), vb::ErrFileNotFound);
}

TEST(HubMasterFileTest, SelectionSortAndArrays)
{
    // ExtractMasterFile works directly on a parsed config, with no server involved.
    HubConfig c = HubConfig::Parse(DemoConfig());
    auto p = ZOLCollection::New();
    p->Add(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("MFName"));
    p->Add(QVariant::fromValue(udtSelection{QStringLiteral("Name"), QStringLiteral("Old"), 1, 3, QString(), false}),
           QStringLiteral("NotOld"));
    p->Add(QStringLiteral("Name"), QStringLiteral("SortFieldName1"));
    p->Add(QStringLiteral("Yes"), QStringLiteral("SortAlpha1"));
    p->Add(QStringLiteral("No"), QStringLiteral("SortASC1"));
    p->Add(QStringLiteral("Name"), QStringLiteral("KeyFieldName"));
    const ZOLCollectionPtr out = ExtractMasterFile(c, p);
    // Row keys come from KeyFieldName (Name), sorted alphabetically and descending so that South
    // comes before North, followed by ITEM_DATA and TAG_DATA.
    EXPECT_EQ(out->Keys(), (QStringList{QStringLiteral("South"), QStringLiteral("North"), QStringLiteral("ITEM_DATA"),
                                        QStringLiteral("TAG_DATA")}));

    Session s;
    // ReturnMFAsArray gives the same row order as a string list.
    EXPECT_EQ(s.req->ReturnMFAsArray(p, false).toStringList(), (QStringList{QStringLiteral("South"), QStringLiteral("North")}));
}
