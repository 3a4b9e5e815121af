// The settings and master-file proxy against the in-process session server.

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/ZiveVizuFakes.h"
#include "runtime/AppInfo.h"
#include "platform/session/DEDaru.h"
#include "support/FakeHub.h"
#include "platform/controls/Forms.h"
#include "protocol/HubProtocol.h"
#include "platform/kernel/KernelApp.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

using DEDaru::udtListDisplay;
using DEDaru::udtSelection;
using DEDaru::udtSettingsEntry;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;
using zol::hub::FakeHubLink;

// Reaches the proxy's event handler and private routine.
class MFProxyInspector {
public:
    // Calls the proxy's settings-entry handler directly, as if the server had sent one entry.
    // Passing last as true marks the final entry of an answer and makes the shell's
    // done-getting-settings callback fire. Tests use this to fill the proxy's list without a round
    // trip through the server.
    static void deliver(MFProxy& p, const udtSettingsEntry& se, bool last) { p.mNEBRequest_DoneGettingSettings(se, last); }
    static void shift(MFProxy& p, vb::VbArray<QString>& a, int direction, qint32 lngSlots)
    {
        // Forwards to the private ShiftArray, which moves the array's contents in place and keeps
        // its bounds; see ShiftArrayMovesByDirectionAndSlots for the moves each direction and slot
        // count gives.
        p.ShiftArray(a, direction, lngSlots);
    }
};

namespace {

// Returns waitUntil's result so each caller can ASSERT on it; a missed event then fails the test
// after the limit (5000 ms by default) instead of hanging.
constexpr auto runUntil = [](const std::function<bool()>& done, int limitMs = 5000) { return zoltest::waitUntil(done, limitMs); };

// The session id that SetUp hands to the NEBMessage; SetUp asserts that it is accepted, so no test
// runs against a message without an instance id.
const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

void drainEvents()
{
    // A fixed number of passes rather than a wait on a condition. Events queued by the proxy or
    // the fake server are handled before a test reads status text or counters.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// A list control that offers LoadListAndTags.
class ListProbe : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE lets LoadCtlFromMF find and call this by name through the meta-object system; a
    // plain QObject without it is the no-method case in the bad-data test. Each call replaces both
    // lists and counts one load.
    Q_INVOKABLE void LoadListAndTags(const QStringList& i, const QStringList& t)
    {
        items = i;
        tags = t;
        ++loads;
    }
    QStringList items;
    QStringList tags;
    // Stays 0 when the proxy never reaches the control, which is what the bad-data test checks.
    int loads = 0;
};

// App VIVO and module GENERAL are fixed to match makeProxy's ids. The user defaults to USER01, so
// an entry is found by lookups unless a test passes another user on purpose.
udtSettingsEntry entry(const QString& section, const QString& key, const QString& value, const QString& desc = {},
                       const QString& user = QStringLiteral("USER01"))
{
    return {user, QStringLiteral("VIVO"), QStringLiteral("GENERAL"), section, key, value, desc};
}

QStringList strings(const vb::VbArray<QString>& a)
{
    // Copies the array's elements in index order, so a whole array can be compared with one
    // expected list.
    return QStringList(a.begin(), a.end());
}

class MFProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh program directory and a fake clock are set first. Then the fake hub link is
        // installed, so every call the proxy makes to the server is recorded in fake->Calls and
        // can be made to fail.
        zol::App::SetPath(zoltest::makeDir(QStringLiteral("program")));
        zoltest::fakeClock();
        reports = &modZiveVizu::scriptErrorReports();
        fake = FakeHubLink::Install();
        msg = DEDaru::NEBMessage::New();
        ASSERT_TRUE(msg->SetNormalProgramInstanceID(kSid));
        // Level 9 makes every status line checked below get written;
        // AFailedSendOrWriteSaysSoInsteadOfItsSuccessLine lowers it to 0 on purpose.
        DevLib::gDiagLevel = 9;
        // Both seams replace the shell's handlers with counters. settingsAnswers counts
        // done-getting-settings notifications and masterFileEvents counts master-files-ready ones;
        // tests wait on these counts.
        MFProxyLinks::doneGettingSettingsSeam.set([this] { ++settingsAnswers; });
        MFProxyLinks::doneGettingMFSeam.set([this] { ++masterFileEvents; });
    }

    // User, app and module ids are set before any use, as start-up does. With ModID cleared, a
    // lookup asserts "Settings ModID must be set first" (see the breach test).
    std::unique_ptr<MFProxy> makeProxy(const QString& user = QStringLiteral("USER01"))
    {
        auto p = std::make_unique<MFProxy>();
        p->SetStrSettingsUserID(user);
        p->SetStrSettingsAppID(QStringLiteral("VIVO"));
        p->SetStrSettingsModID(QStringLiteral("GENERAL"));
        return p;
    }

    // Stores entries in the server through the proxy's own writes.
    void store(MFProxy& p, const QList<udtSettingsEntry>& entries)
    {
        // Each entry is queued with the final argument false. One UpdateSettings then sends the
        // whole batch.
        for (const udtSettingsEntry& e : entries)
            p.AddSettingsUpdate(e.Section, e.Key, e.Value, e.Desc, false);
        p.UpdateSettings();
    }

    // Reads the sections GENERAL and MESSAGES, as start-up does, and waits
    // for the answer.
    void readAll(MFProxy& p)
    {
        // The count is taken before sending, so the wait is for a new answer and not one counted
        // earlier. The GENERAL request passes true; the MESSAGES one leaves that argument at its
        // default.
        const int before = settingsAnswers;
        p.AddSettingsRequest(QStringLiteral("GENERAL"), QString(), true);
        p.AddSettingsRequest(QStringLiteral("MESSAGES"), QString());
        p.GetRequestedSettings();
        ASSERT_TRUE(runUntil([&] { return settingsAnswers > before; }));
    }

    QString statusText()
    {
        // Queued events are handled first, so lines written through the event loop are in the text
        // that is read.
        drainEvents();
        return zol::Forms::Get<frmStatus>().txtStatus->toPlainText();
    }

    int callsOf(const QString& member) const
    {
        int n = 0;
        for (const QJsonObject& c : fake->Calls)
            n += c.value(QStringLiteral("member")).toString() == member;
        return n;
    }

    QVariantList lastArgsOf(const QString& member) const
    {
        // Walks from the newest call back. When the member was never called it returns an empty
        // list, and .value(0) on that gives an invalid QVariant.
        for (auto it = fake->Calls.crbegin(); it != fake->Calls.crend(); ++it)
            if (it->value(QStringLiteral("member")).toString() == member)
                return zol::hub::DecodeArgs(it->value(QStringLiteral("args")));
        return {};
    }

    QStringList failedAssertions() const
    {
        QStringList messages;
        // Messages come back in the order the kernel recorded the failures, so tests can compare
        // the whole list.
        for (const auto& f : zol::KernelApp().Assertions.Failures())
            messages << f.message;
        return messages;
    }

    // The sink where trapped errors are shown. Tests check shown to tell errors the proxy traps
    // from ones it leaves to the caller.
    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    std::shared_ptr<FakeHubLink> fake;
    std::shared_ptr<DEDaru::NEBMessage> msg;
    int settingsAnswers = 0;
    int masterFileEvents = 0;
};

// ---- Settings entries ------------------------------------------------------------

TEST_F(MFProxyTest, ReceivedListFromSendToLastEntry)
{
    auto p = makeProxy();
    // Two GENERAL entries and one MESSAGES entry, so a read of both sections answers with three.
    store(*p, {entry(QStringLiteral("GENERAL"), QStringLiteral("CONNECTTWICE"), QStringLiteral("1")),
               entry(QStringLiteral("GENERAL"), QStringLiteral("LASTMODULE"), QStringLiteral("GL01")),
               entry(QStringLiteral("MESSAGES"), QStringLiteral("M1"), QStringLiteral("hello"))});
    // Lets the write finish before the read is sent.
    drainEvents();

    p->AddSettingsRequest(QStringLiteral("GENERAL"), QString(), true);
    p->AddSettingsRequest(QStringLiteral("MESSAGES"), QString());
    p->GetRequestedSettings(false, 60);  // the arguments change nothing
    // Until the last entry arrives every read gives its default.
    EXPECT_EQ(p->SettingsEntrySize(), 0);
    // No answer has arrived yet, so the lookup falls back to the default "none".
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("LASTMODULE"), QStringLiteral("none")),
              QStringLiteral("none"));

    // The counter rises once per answer, when its last entry is delivered.
    ASSERT_TRUE(runUntil([&] { return settingsAnswers == 1; }));
    // The list is 1-based: index 0 gives an empty entry and index 3 holds the third entry, the
    // MESSAGES value "hello".
    EXPECT_EQ(p->SettingsEntrySize(), 3);
    EXPECT_EQ(p->SettingsEntry(0), udtSettingsEntry{});
    EXPECT_EQ(p->SettingsEntry(3).Value, QStringLiteral("hello"));
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("LASTMODULE"), QStringLiteral("none")),
              QStringLiteral("GL01"));
    // The status log records the count at the last entry, and also the send.
    EXPECT_TRUE(statusText().contains(QStringLiteral("Receive DoneGettingSettings - Last one - count:3")));
    EXPECT_TRUE(statusText().contains(QStringLiteral("GetRequestedSettings sent to NEB")));

    // A second send while nothing has arrived yet: only its answer fills the
    // list, and the shell hears of it once.
    p->AddSettingsRequest(QStringLiteral("GENERAL"), QString(), true);
    p->GetRequestedSettings();
    p->AddSettingsRequest(QStringLiteral("MESSAGES"), QString(), true);
    p->GetRequestedSettings();
    // Two sends, yet the count reaches only 2 in total: one more notification than before.
    ASSERT_TRUE(runUntil([&] { return settingsAnswers == 2; }));
    drainEvents();
    // After draining, still 2. The first of the back-to-back sends raised no notification of its
    // own.
    EXPECT_EQ(settingsAnswers, 2);
    // Only one entry, M1 at index 1, so nothing from the GENERAL request stayed in the list.
    EXPECT_EQ(p->SettingsEntrySize(), 1);
    EXPECT_EQ(p->SettingsEntry(1).Key, QStringLiteral("M1"));

    // An index beyond the list is the member's own trapped error.
    EXPECT_EQ(p->SettingsEntry(2), udtSettingsEntry{});
    // Index 2 is past a list of size 1. The property traps a subscript error, returns an empty
    // entry, and the report names the property and quotes the argument as lngIndex=2.
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, vb::ErrSubscript);
    EXPECT_TRUE(reports->shown[0].Procedure.contains(QStringLiteral("Property (Get) SettingsEntry")));
    EXPECT_TRUE(reports->shown[0].Procedure.contains(QStringLiteral("(lngIndex=2)")));
}

TEST_F(MFProxyTest, LookupsNormaliseTheirKeysAndTheFirstMatchWins)
{
    auto p = makeProxy();
    // A send goes out. The entries below are fed in by hand through the handler rather than
    // awaited from the server.
    p->GetRequestedSettings();
    // Two entries share section and key; lookups below return the first one, value "1" with
    // description "first".
    MFProxyInspector::deliver(
        *p,
        entry(QStringLiteral("GENERAL"), QStringLiteral("CONNECTTWICE"), QStringLiteral("1"), QStringLiteral("first")),
        false);
    MFProxyInspector::deliver(
        *p,
        entry(QStringLiteral("GENERAL"), QStringLiteral("CONNECTTWICE"), QStringLiteral("2"), QStringLiteral("second")),
        false);
    // Stored with a mixed-case section, kept as given.
    MFProxyInspector::deliver(*p, entry(QStringLiteral("General"), QStringLiteral("MIXED"), QStringLiteral("x")),
                              false);
    // Another user's entry, marked last, so the answer is complete and the shell is told once.
    MFProxyInspector::deliver(
        *p,
        entry(QStringLiteral("GENERAL"), QStringLiteral("OTHER"), QStringLiteral("y"), {}, QStringLiteral("USER02")),
        true);
    EXPECT_EQ(settingsAnswers, 1);

    // Lower and mixed case with trailing blanks. Lookups trim and upper-case both names, so
    // "general  " and "connectTwice " match GENERAL and CONNECTTWICE.
    const QString section = QStringLiteral("general  ");
    const QString key = QStringLiteral("connectTwice ");
    EXPECT_EQ(p->strSettingValue(section, key, QStringLiteral("0")), QStringLiteral("1"));
    // The same stored "1" read as a number.
    EXPECT_EQ(p->lngSettingValue(section, key, 0), 1);
    EXPECT_EQ(p->strSettingDesc(section, key), QStringLiteral("first"));
    // The status line quotes the arguments exactly as given, blanks and case included.
    EXPECT_TRUE(statusText().contains(QStringLiteral("Start strSettingDesc  Section:general    Key:connectTwice")));
    EXPECT_TRUE(statusText().contains(QStringLiteral("Done strSettingDesc   desc:first")));

    // Stored under another spelling, or for another user: never found.
    EXPECT_EQ(p->strSettingValue(QStringLiteral("General"), QStringLiteral("MIXED"), QStringLiteral("d")),
              QStringLiteral("d"));
    // The USER02 entry is not visible to a proxy whose user is USER01.
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("OTHER"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(p->strSettingDesc(QStringLiteral("GENERAL"), QStringLiteral("OTHER"), QStringLiteral("dd")),
              QStringLiteral("dd"));
    // When the default is used, the description line says so and shows the default.
    EXPECT_TRUE(statusText().contains(QStringLiteral("Done strSettingDesc   using default  desc:dd")));

    // A default of blanks only is not worth a line; any other default is.
    p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("NONE1"), QStringLiteral(" "));
    // The log shows the upper-cased names and the default that was returned, for both the string
    // and the numeric lookup.
    p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("NONE2"), QStringLiteral("1"));
    p->lngSettingValue(QStringLiteral("general"), QStringLiteral("none3"), 7);
    const QString text = statusText();
    EXPECT_FALSE(text.contains(QStringLiteral("<Key>NONE1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Done Get strSettingValue  Section>GENERAL<Key>NONE2<value>1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Done lngSettingValue  Section>GENERAL<Key>NONE3<value>7")));
}

TEST_F(MFProxyTest, NumericLookupReadsTheLeadingNumber)
{
    struct Case {
        const char* value;
        qint32 expected;
    };
    // Each case traced: "12abc" gives 12 and "abc" gives 0. Halves round to the even neighbour, so
    // "2.5" gives 2 and "3.5" gives 4. Blanks and tabs between digits are skipped, so " 1 2\t3"
    // gives 123. "-7x" gives -7 and "" gives 0. Every key exists, so the default 99 never appears.
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {"2.5", 2}, {"3.5", 4}, {" 1 2\t3", 123}, {"-7x", -7}, {"", 0}};
    auto p = makeProxy();
    for (int i = 0; i < int(std::size(cases)); ++i)
        MFProxyInspector::deliver(*p, entry(QStringLiteral("N"), QStringLiteral("K%1").arg(i),
                                            QLatin1String(cases[i].value)),
                                  false);
    // 2147483648 is one more than the largest qint32, 2147483647.
    MFProxyInspector::deliver(*p, entry(QStringLiteral("N"), QStringLiteral("BIG"), QStringLiteral("2147483648")), true);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(p->lngSettingValue(QStringLiteral("N"), QStringLiteral("K%1").arg(i), 99), cases[i].expected)
            << cases[i].value;
    // The numeric lookup does not trap the overflow. It throws an AppError with ErrOverflow, and
    // no report is shown.
    try {
        p->lngSettingValue(QStringLiteral("N"), QStringLiteral("BIG"), 0);
        ADD_FAILURE() << "no overflow";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, vb::ErrOverflow);
    }
    EXPECT_TRUE(reports->shown.isEmpty());  // the caller's to handle
}

TEST_F(MFProxyTest, IdsAreStoredUpperCasedAndABlankUserQueuesNothing)
{
    // " user01 " is stored as " USER01": upper-cased and trailing blanks dropped, but the leading
    // blank kept. "vivo  " likewise becomes "VIVO".
    auto p = makeProxy(QStringLiteral(" user01 "));
    EXPECT_EQ(p->strSettingsUserID(), QStringLiteral(" USER01"));
    p->SetStrSettingsAppID(QStringLiteral("vivo  "));
    EXPECT_EQ(p->strSettingsAppID(), QStringLiteral("VIVO"));

    // A user id of blanks only is stored empty. Requests and updates then return 0 without any hub
    // call or assertion, and a lookup gives its default.
    p->SetStrSettingsUserID(QStringLiteral("   "));
    EXPECT_EQ(p->strSettingsUserID(), QString());
    EXPECT_EQ(p->AddSettingsRequest(QStringLiteral("GENERAL"), QString()), 0);
    EXPECT_EQ(p->AddSettingsUpdate(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1"), QString(), true), 0);
    EXPECT_EQ(callsOf(QStringLiteral("AddSettingsRequest")), 0);
    EXPECT_EQ(callsOf(QStringLiteral("AddSettingsUpdate")), 0);
    EXPECT_TRUE(failedAssertions().isEmpty());  // nothing asserted either
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(MFProxyTest, ABreachIsReportedAndTheEntryQueuedAllTheSame)
{
    auto p = makeProxy();
    // 31 characters is one past the section limit of 30; 129 is one past the value limit of 128.
    const QString longSection = QString(31, QLatin1Char('s'));
    const QString longValue = QString(129, QLatin1Char('v'));
    // The breach is asserted, but the request is still queued: the section upper-cased and the key
    // "k" as "K".
    EXPECT_GT(p->AddSettingsRequest(longSection, QStringLiteral("k")), 0);
    const udtSettingsEntry queued = lastArgsOf(QStringLiteral("AddSettingsRequest")).value(0).value<udtSettingsEntry>();
    EXPECT_EQ(queued.Section, longSection.toUpper());
    EXPECT_EQ(queued.Key, QStringLiteral("K"));

    // The key "long " is trimmed and upper-cased to LONG, and the full 129-character value is
    // stored and read back unchanged.
    EXPECT_GT(p->AddSettingsUpdate(QStringLiteral("general"), QStringLiteral("long "), longValue, QStringLiteral("d"), true), 0);
    p->UpdateSettings();
    readAll(*p);
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("LONG"), QString()), longValue);

    // With ModID empty, the lookup asserts before searching.
    p->SetStrSettingsModID(QString());
    p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("LONG"), QString());

    // Three failures in the order they happened. Each source is compared with SourceName built
    // from exactly the member spelling the proxy records.
    EXPECT_EQ(failedAssertions(), (QStringList{QStringLiteral("Section must be 30 or less chars"),
                                               QStringLiteral("Value must be 128 or less chars"),
                                               QStringLiteral("Settings ModID must be set first")}));
    const auto& f = zol::KernelApp().Assertions.Failures();
    EXPECT_EQ(f[0].source, DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("addsettingsrequest")));
    EXPECT_EQ(f[1].source, DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("AddSettingsUpdate")));
    EXPECT_EQ(f[2].source, DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("strSettingsValue")));
}

TEST_F(MFProxyTest, ALostLinkStopsWritesButNotReads)
{
    auto p = makeProxy();
    const QString lost = QStringLiteral("AddSettingsUpdate  Unable to Save Setting ... Communications With NEB Lost");

    // The server is gone in the middle of a write.
    fake->FailNext(QStringLiteral("AddSettingsUpdate"), vb::ErrServerUnavailable);
    EXPECT_EQ(p->AddSettingsUpdate(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1"), QString(), true), 0);
    EXPECT_EQ(statusText().count(lost), 1);

    // The seam reports the hub as lost. The write is refused before any hub call and logs the lost
    // line again, and UpdateSettings sends nothing and writes neither its start line nor another
    // lost line.
    MFProxyLinks::lostHUBSeam.set([] { return true; });
    const int writes = callsOf(QStringLiteral("AddSettingsUpdate"));
    EXPECT_EQ(p->AddSettingsUpdate(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1"), QString(), true), 0);
    p->UpdateSettings();
    EXPECT_EQ(callsOf(QStringLiteral("AddSettingsUpdate")), writes);
    EXPECT_EQ(callsOf(QStringLiteral("UpdateSettings")), 0);
    const QString text = statusText();
    EXPECT_EQ(text.count(lost), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("Start  UpdateSettings")));

    // Reads still go out: exactly one GetRequestedSettings reaches the hub.
    readAll(*p);
    EXPECT_EQ(callsOf(QStringLiteral("GetRequestedSettings")), 1);
}

TEST_F(MFProxyTest, WritesAndTheirConfirmation)
{
    auto p = makeProxy();
    // Nothing is queued at first, so there is nothing to update.
    EXPECT_FALSE(p->booIfHaveSettingsToUpdate());
    EXPECT_GT(p->AddSettingsUpdate(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("secret-ish"),
                                   QStringLiteral("d"), true),
              0);
    // The fifth argument arrives as the second argument of the hub call.
    EXPECT_EQ(lastArgsOf(QStringLiteral("AddSettingsUpdate")).value(1).toBool(), true);  // passed unchanged
    EXPECT_TRUE(p->booIfHaveSettingsToUpdate());
    // Setting the flag beforehand shows that UpdateSettings clears it; it turns true again only
    // when the server confirms.
    DevLib::gbooDoneUpdatingSettings = true;
    p->UpdateSettings();
    EXPECT_FALSE(DevLib::gbooDoneUpdatingSettings);
    ASSERT_TRUE(runUntil([] { return DevLib::gbooDoneUpdatingSettings; }));

    // The queued line names ids, section and key, but the value never appears in the status text.
    const QString text = statusText();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "AddSettingsUpdate  UserID:USER01  AppID:VIVO  ModID:GENERAL  Section:GENERAL   Key:A")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret-ish")));
    EXPECT_TRUE(text.contains(QStringLiteral("Start  UpdateSettings")));
    EXPECT_TRUE(text.contains(QStringLiteral("Done  UpdateSettings")));
    // The confirmation line ends with the ClientSessID held by the session message.
    EXPECT_TRUE(text.contains(QStringLiteral("mNEBRequest_DoneUpdatingSettings gbooDoneUpdatingSettings>True"
                                             "<mNEBRequest lngClientSessID>") +
                              QString::number(msg->Get(QStringLiteral("ClientSessID")).toInt())));
}

TEST_F(MFProxyTest, AFailedSendOrWriteSaysSoInsteadOfItsSuccessLine)
{
    auto p = makeProxy();
    // The failure lines are level 0: shown at the lowest level that shows anything.
    DevLib::gDiagLevel = 0;
    // Each failure line is followed by the library's text for its error number.
    fake->FailNext(QStringLiteral("GetRequestedSettings"), vb::ErrAutomation);
    p->GetRequestedSettings();
    fake->FailNext(QStringLiteral("UpdateSettings"), vb::ErrPathFileAccess);
    p->UpdateSettings();
    QString text = statusText();
    EXPECT_TRUE(text.contains(QStringLiteral("GetRequestedSettings failed: ") + vb::ErrorText(vb::ErrAutomation)));
    EXPECT_TRUE(text.contains(QStringLiteral("UpdateSettings failed: ") + vb::ErrorText(vb::ErrPathFileAccess)));

    DevLib::gDiagLevel = 9;
    // At level 9 a failed send writes no "sent to NEB" line, so only the third, good send does. A
    // failed UpdateSettings writes its start line but not its done line, and neither failure is
    // shown as a report.
    fake->FailNext(QStringLiteral("GetRequestedSettings"), vb::ErrAutomation);
    p->GetRequestedSettings();
    fake->FailNext(QStringLiteral("UpdateSettings"), vb::ErrPathFileAccess);
    p->UpdateSettings();
    p->GetRequestedSettings();
    text = statusText();
    EXPECT_EQ(text.count(QStringLiteral("GetRequestedSettings sent to NEB")), 1);  // the good send only
    EXPECT_EQ(text.count(QStringLiteral("Start  UpdateSettings")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("Done  UpdateSettings")));
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(MFProxyTest, InstanceIdZeroBecomesOne)
{
    {
        auto p = makeProxy();
        // This is the value the proxy gives before the instance-id seam is set.
        EXPECT_EQ(p->lngHUBInstanceID(), 2);  // no session object yet
    }
    // When the seam returns 0, the proxy reports 1 and also passes 1 to the hub's
    // lngHUBInstanceID.
    MFProxyLinks::hubInstanceIDSeam.set([] { return 0; });
    auto p = makeProxy();
    EXPECT_EQ(p->lngHUBInstanceID(), 1);
    EXPECT_EQ(lastArgsOf(QStringLiteral("lngHUBInstanceID")).value(0).toInt(), 1);
}

TEST_F(MFProxyTest, AProxyWithoutRequestObjectFailsQuietly)
{
    // Every new link now raises server-unavailable. Dropping the shared link forces the next proxy
    // to ask the factory, so it is built without a request object.
    zol::hub::linkFactorySeam.set([]() -> std::shared_ptr<zol::hub::HubLink> { vb::Raise(vb::ErrServerUnavailable); });
    zol::hub::DropSharedLink();
    auto p = makeProxy();
    // Each member then returns its empty value, and no error is shown. Only the send's failure
    // line, with the object-not-set text, marks what happened.
    EXPECT_FALSE(p->booIfHaveSettingsToUpdate());
    EXPECT_EQ(p->AddSettingsRequest(QStringLiteral("GENERAL"), QString()), 0);  // 91: left quietly
    EXPECT_EQ(p->AddSettingsUpdate(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("1"), QString(), true), 0);
    p->GetRequestedSettings();
    p->UpdateSettings();
    EXPECT_EQ(p->SettingsEntrySize(), 0);
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_TRUE(statusText().contains(QStringLiteral("GetRequestedSettings failed: ") + vb::ErrorText(vb::ErrObjectNotSet)));
}

TEST_F(MFProxyTest, ClosingDownEveryMemberReturnsAtOnce)
{
    auto p = makeProxy();
    // One entry is held and one notification counted before closing starts.
    MFProxyInspector::deliver(*p, entry(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("5")), true);
    const int calls = fake->Calls.size();
    // While closing down, each member returns at once. The size reads 0 though an entry is held;
    // string lookups return empty, not their default, and the numeric lookup returns 0, not 3. A
    // delivered entry raises no notification, and the hub call count does not change.
    modZOLEXERequired::gClosingDown = true;

    EXPECT_EQ(p->SettingsEntrySize(), 0);
    EXPECT_EQ(p->AddSettingsRequest(QStringLiteral("GENERAL"), QString()), 0);
    p->GetRequestedSettings();
    EXPECT_EQ(p->strSettingValue(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("d")), QString());
    EXPECT_EQ(p->lngSettingValue(QStringLiteral("GENERAL"), QStringLiteral("A"), 3), 0);
    EXPECT_EQ(p->strSettingDesc(QStringLiteral("GENERAL"), QStringLiteral("A"), QStringLiteral("d")), QString());
    MFProxyInspector::deliver(*p, entry(QStringLiteral("GENERAL"), QStringLiteral("B"), QStringLiteral("6")), true);
    EXPECT_EQ(settingsAnswers, 1);

    auto set = ZOLCollection::New();
    EXPECT_EQ(p->ADDMF(QStringLiteral("GLDSYS.DISTRICT"), QString()), 0);
    p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set, QStringLiteral("No"));
    EXPECT_EQ(set->Count(), 0);
    EXPECT_FALSE(p->ReturnMFAsCollection(set));
    EXPECT_FALSE(p->ReturnMFAsArray(set).isValid());
    EXPECT_FALSE(p->GetMF(QStringLiteral("DISTRICT")));
    p->GetRequestedMF(true);
    EXPECT_EQ(p->SetSelection(QStringLiteral("YrNo"), QStringLiteral("24"), 1, 2), udtSelection{});
    EXPECT_EQ(p->SetListDisplay(QStringLiteral("No"), 1, 0), udtListDisplay{});
    vb::VbArray<QString> a(0, 1);
    a(0) = QStringLiteral("x");
    // ShiftArray leaves the array untouched too.
    MFProxyInspector::shift(*p, a, safUp, 1);
    EXPECT_EQ(a(0), QStringLiteral("x"));
    EXPECT_EQ(fake->Calls.size(), calls);

    // Master files ready while closing: the shell is not called.
    fake->MasterFiles();
    // A master-files-ready signal from the fake server while closing does not reach the shell's
    // handler.
    drainEvents();
    EXPECT_EQ(masterFileEvents, 0);

    // A proxy made now holds no request object.
    MFProxy late;
    // Constructing a proxy now makes no hub call.
    EXPECT_EQ(fake->Calls.size(), calls);
}

// ---- Master-file extracts ------------------------------------------------------------

TEST_F(MFProxyTest, DistrictExtractHandsOverItsParametersInOrder)
{
    auto p = makeProxy();
    auto set = ZOLCollection::New();
    // The caller's own entries come first. SetupMF appends sort triple 1, then MFName, then
    // SaveMFName after them, in this order.
    set->Add(QVariant::fromValue(p->SetSelection(QStringLiteral("YrNo"), QStringLiteral("24"), 1, 2, QStringLiteral("00"), true)),
             QStringLiteral("SetSelection01"));
    set->Add(QVariant::fromValue(p->SetListDisplay(QStringLiteral("No"), 1, 0, QStringLiteral(" - "), QStringLiteral("00"),
                                                   QStringLiteral("Name"), 1, 30)),
             QStringLiteral("ListFields"));
    set->Add(QVariant::fromValue(p->SetListDisplay(QStringLiteral("No"), 1, 0, QString(), QStringLiteral("00"))),
             QStringLiteral("TagFields"));
    p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set, QStringLiteral("No"),
               QStringLiteral("No"), QStringLiteral("Yes"));

    const QStringList expected = {QStringLiteral("SetSelection01"), QStringLiteral("ListFields"),
                                  QStringLiteral("TagFields"),      QStringLiteral("SortFieldName1"),
                                  QStringLiteral("SortAlpha1"),     QStringLiteral("SortASC1"),
                                  QStringLiteral("MFName"),         QStringLiteral("SaveMFName")};
    EXPECT_EQ(set->Keys(), expected);
    // The collection handed to the hub has the same keys in the same order as the caller's set,
    // with the sort and name values filled in.
    const ZOLCollectionPtr handed = zol::AsCollection(lastArgsOf(QStringLiteral("SetupMF")).value(0));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->Keys(), expected);
    EXPECT_EQ(handed->Item(QStringLiteral("SortAlpha1")).toString(), QStringLiteral("No"));
    EXPECT_EQ(handed->Item(QStringLiteral("MFName")).toString(), QStringLiteral("GLDSYS.DISTRICT"));
    EXPECT_TRUE(failedAssertions().isEmpty());

    // The extract comes back as a new collection, not the set that was passed in; the fake's
    // ITEM_DATA holds two district rows.
    const ZOLCollectionPtr district = p->ReturnMFAsCollection(set);
    ASSERT_TRUE(district);
    EXPECT_NE(district.get(), set.get());
    EXPECT_EQ(district->Item(QStringLiteral("ITEM_DATA")).toStringList(),
              (QStringList{QStringLiteral("01 - North"), QStringLiteral("02 - South")}));
    // The array form gives the same rows, GetMF matches the name whatever its case, and ADDMF
    // returns 1.
    EXPECT_EQ(p->ReturnMFAsArray(set).toStringList(), district->Item(QStringLiteral("ITEM_DATA")).toStringList());
    EXPECT_EQ(p->GetMF(QStringLiteral("district"))->Count(), district->Count());
    EXPECT_EQ(p->ADDMF(QStringLiteral("GLDSYS.DISTRICT"), QString()), 1);
}

TEST_F(MFProxyTest, SortTriplesKeyFieldAndSuffix)
{
    struct Case {
        const char* name;
        const char* sort2;
        const char* sort3;
        const char* keyField;
        const char* suffix;
        QStringList keys;  // after SortASC1 and before SaveMFName, with MFName
    };
    // The cases spell the marker out as "NO VALUE!". A sort field equal to it means that triple is
    // absent.
    const QString nv = MFProxy::NoValue;
    // Triple 2 is added only when sort2 is not the marker, and triple 3 only when triple 2 was
    // added. The marker must match exactly, so lower-case "no value!" counts as a field name.
    // MFNameSuffix is added only for a suffix that is not all blanks, and is stored untrimmed as
    // "X ".
    const Case cases[] = {
        {"no second triple, so no third", "NO VALUE!", "C", "NO VALUE!", "",
         {QStringLiteral("MFName")}},
        {"second only", "B", "NO VALUE!", "NO VALUE!", "",
         {QStringLiteral("SortFieldName2"), QStringLiteral("SortAlpha2"), QStringLiteral("SortASC2"),
          QStringLiteral("MFName")}},
        {"both", "B", "C", "NO VALUE!", "",
         {QStringLiteral("SortFieldName2"), QStringLiteral("SortAlpha2"), QStringLiteral("SortASC2"),
          QStringLiteral("SortFieldName3"), QStringLiteral("SortAlpha3"), QStringLiteral("SortASC3"),
          QStringLiteral("MFName")}},
        {"marker compared exactly", "no value!", "NO VALUE!", "NO VALUE!", "",
         {QStringLiteral("SortFieldName2"), QStringLiteral("SortAlpha2"), QStringLiteral("SortASC2"),
          QStringLiteral("MFName")}},
        {"blank suffix", "NO VALUE!", "NO VALUE!", "NO VALUE!", "   ", {QStringLiteral("MFName")}},
        {"suffix with a blank", "NO VALUE!", "NO VALUE!", "NO VALUE!", "X ",
         {QStringLiteral("MFName"), QStringLiteral("MFNameSuffix")}},
    };
    auto p = makeProxy();
    for (const Case& c : cases) {
        auto set = ZOLCollection::New();
        p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set, QStringLiteral("A"),
                   QStringLiteral("Yes"), QStringLiteral("Yes"), QLatin1String(c.sort2), QStringLiteral("Yes"),
                   QStringLiteral("Yes"), QLatin1String(c.sort3), QStringLiteral("Yes"), QStringLiteral("Yes"),
                   QLatin1String(c.keyField), QLatin1String(c.suffix));
        const QStringList expected = QStringList{QStringLiteral("SortFieldName1"), QStringLiteral("SortAlpha1"),
                                                 QStringLiteral("SortASC1")} +
                                     c.keys + QStringList{QStringLiteral("SaveMFName")};
        EXPECT_EQ(set->Keys(), expected) << c.name;
        if (set->Exists(QStringLiteral("MFNameSuffix"))) {
            EXPECT_EQ(set->Item(QStringLiteral("MFNameSuffix")).toString(), QStringLiteral("X ")) << c.name;
        }
    }

    // A key field comes first; a missing first sort field is asserted and
    // handed over as the marker.
    auto set = ZOLCollection::New();
    // With no first sort field, the marker is handed over as SortFieldName1 and "Missing
    // SortFieldName1 value" is asserted, with SetupMF as its source.
    p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set);
    EXPECT_EQ(set->Item(QStringLiteral("SortFieldName1")).toString(), nv);
    EXPECT_EQ(failedAssertions(), QStringList{QStringLiteral("Missing SortFieldName1 value")});
    EXPECT_EQ(zol::KernelApp().Assertions.Failures()[0].source,
              DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("SetupMF")));
    set->Clear();
    // A key field that is not the marker puts KeyFieldName ahead of every other key.
    p->SetupMF(QStringLiteral("F"), QStringLiteral("S"), set, QStringLiteral("A"), QStringLiteral("Yes"),
               QStringLiteral("Yes"), nv, QStringLiteral("Yes"), QStringLiteral("Yes"), nv, QStringLiteral("Yes"),
               QStringLiteral("Yes"), QStringLiteral("No"));
    EXPECT_EQ(set->Keys().first(), QStringLiteral("KeyFieldName"));
}

TEST_F(MFProxyTest, SetupMFThatCannotAddStopsThereAndHandsNothingOver)
{
    auto p = makeProxy();
    auto set = ZOLCollection::New();
    set->Add(QStringLiteral("mine"), QStringLiteral("mfname"));  // keys ignore case
    // MFName collides with the existing "mfname", so SetupMF stops after sort triple 1 and adds
    // neither MFName nor SaveMFName.
    p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set, QStringLiteral("No"));
    EXPECT_EQ(set->Keys(), (QStringList{QStringLiteral("mfname"), QStringLiteral("SortFieldName1"),
                                        QStringLiteral("SortAlpha1"), QStringLiteral("SortASC1")}));
    // A null set fails the same way. Neither call reaches the hub, each writes one problem line,
    // and no report is shown.
    p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), nullptr, QStringLiteral("No"));
    EXPECT_EQ(callsOf(QStringLiteral("SetupMF")), 0);
    EXPECT_EQ(statusText().count(QStringLiteral("SetupMF - Problem setting extract paramaters")), 2);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(MFProxyTest, AFailedExtractGivesNothingBack)
{
    auto p = makeProxy();
    auto set = ZOLCollection::New();
    // The master-file name is unknown to the server, so both return forms give nothing and each
    // writes its own problem line.
    set->Add(QStringLiteral("GLDSYS.NOPE"), QStringLiteral("MFName"));
    EXPECT_FALSE(p->ReturnMFAsCollection(set));
    EXPECT_FALSE(p->ReturnMFAsArray(set).isValid());
    const QString text = statusText();
    EXPECT_TRUE(text.contains(QStringLiteral("ReturnMFAsCollection - Problem setting extract paramaters")));
    EXPECT_TRUE(text.contains(QStringLiteral("ReturnMFAsArray - Problem setting extract paramaters")));
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_EQ(set->Count(), 1);  // the caller's set is left as it was

    // The pass-through members trap their errors.
    fake->FailNext(QStringLiteral("GetMF"), vb::ErrInvalidCall);
    EXPECT_FALSE(p->GetMF(QStringLiteral("DISTRICT")));
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_TRUE(reports->shown[0].Procedure.contains(QStringLiteral("Function GetMF")));
    EXPECT_TRUE(reports->shown[0].Procedure.contains(QStringLiteral("(pstrName=DISTRICT)")));
}

TEST_F(MFProxyTest, RecordsHoldWhatTheyAreGiven)
{
    auto p = makeProxy();
    // Fields are filled in argument order; the last two, when omitted, default to an empty string
    // and true.
    EXPECT_EQ(p->SetSelection(QStringLiteral("F"), QStringLiteral("V"), 3, 4),
              (udtSelection{QStringLiteral("F"), QStringLiteral("V"), 3, 4, QString(), true}));

    QStringList t;
    for (int i = 0; i < 16; ++i)
        t << QStringLiteral("t%1").arg(i);
    // All twenty arguments land in the record's fields in the order they are passed.
    const udtListDisplay all = p->SetListDisplay(t[0], 1, 2, t[1], t[2], t[3], 3, 4, t[4], t[5], t[6], 5, 6, t[7],
                                                 t[8], t[9], 7, 8, t[10], t[11]);
    EXPECT_EQ(all, (udtListDisplay{t[0], 1, 2, t[1], t[2], t[3], 3, 4, t[4], t[5], t[6], 5, 6, t[7], t[8], t[9], 7, 8,
                                   t[10], t[11]}));
    // Arguments left out keep the record's defaults, so only FieldName1, Start1 and Len1 differ
    // from an empty record.
    udtListDisplay first;
    first.FieldName1 = QStringLiteral("No");
    first.Start1 = 1;
    first.Len1 = 9;
    EXPECT_EQ(p->SetListDisplay(QStringLiteral("No"), 1, 9), first);
}

TEST_F(MFProxyTest, LoadCtlFromMFPutsTheFirstRowTheFlagsAskFor)
{
    auto p = makeProxy();
    auto data = ZOLCollection::New();
    data->Add(QStringList{QStringLiteral("P"), QStringLiteral("Q")}, QStringLiteral("ITEM_DATA"));
    data->Add(QStringList{QStringLiteral("p"), QStringLiteral("q")}, QStringLiteral("TAG_DATA"));
    struct Case {
        int flags;
        const char* first;  // nullptr: no first row
    };
    // Flag 1 gives "*None", 3 gives "*All", 4 gives " ", while 0 and 2 add nothing. The same first
    // row goes at the top of both items and tags.
    for (const Case& c : {Case{1, "*None"}, Case{3, "*All"}, Case{4, " "}, Case{0, nullptr}, Case{2, nullptr}}) {
        ListProbe ctl;
        p->LoadCtlFromMF(QStringLiteral("list"), &ctl, data, c.flags);
        QStringList items{QStringLiteral("P"), QStringLiteral("Q")};
        QStringList tags{QStringLiteral("p"), QStringLiteral("q")};
        if (c.first) {
            items.prepend(QLatin1String(c.first));
            tags.prepend(QLatin1String(c.first));
        }
        EXPECT_EQ(ctl.items, items) << c.flags;
        EXPECT_EQ(ctl.tags, tags) << c.flags;
    }
    // The first row is added to copies; the extract's own list keeps its two rows.
    EXPECT_EQ(data->Item(QStringLiteral("ITEM_DATA")).toStringList().size(), 2);  // copies were changed

    // An empty extract still gets its first row.
    auto none = ZOLCollection::New();
    none->Add(QStringList{}, QStringLiteral("ITEM_DATA"));
    none->Add(QStringList{}, QStringLiteral("TAG_DATA"));
    ListProbe empty;
    // Even with no rows, llfNone still puts "*None" in the list.
    p->LoadCtlFromMF(QStringLiteral("list"), &empty, none, llfNone);
    EXPECT_EQ(empty.items, QStringList{QStringLiteral("*None")});
}

TEST_F(MFProxyTest, LoadCtlFromMFLeavesTheControlAloneOnBadData)
{
    auto p = makeProxy();
    auto itemsOnly = ZOLCollection::New();
    itemsOnly->Add(QStringList{QStringLiteral("P")}, QStringLiteral("ITEM_DATA"));
    auto notTexts = ZOLCollection::New();
    notTexts->Add(QStringLiteral("P"), QStringLiteral("ITEM_DATA"));
    notTexts->Add(QStringList{QStringLiteral("p")}, QStringLiteral("TAG_DATA"));
    auto good = ZOLCollection::New();
    good->Add(QStringList{QStringLiteral("P")}, QStringLiteral("ITEM_DATA"));
    good->Add(QStringList{QStringLiteral("p")}, QStringLiteral("TAG_DATA"));

    // The five bad inputs are a null collection, an empty one, one without TAG_DATA, one whose
    // ITEM_DATA is not a list, and a control without LoadListAndTags. None of them loads the
    // control.
    ListProbe ctl;
    p->LoadCtlFromMF(QStringLiteral("L1"), &ctl, nullptr);
    p->LoadCtlFromMF(QStringLiteral("L2"), &ctl, ZOLCollection::New());
    p->LoadCtlFromMF(QStringLiteral("L3"), &ctl, itemsOnly, llfNone);
    p->LoadCtlFromMF(QStringLiteral("L4"), &ctl, notTexts);
    QObject noMethod;
    p->LoadCtlFromMF(QStringLiteral("L5"), &noMethod, good);
    EXPECT_EQ(ctl.loads, 0);

    const QString text = statusText();
    // Null and empty collections each write the "was empty" line, and missing tags write the "Tags
    // or items" line. The last two cases each write one "Problems" line, and nothing is shown as a
    // report.
    EXPECT_TRUE(text.contains(QStringLiteral("Collection was empty for L1 in LoadCtlFromMF")));
    EXPECT_TRUE(text.contains(QStringLiteral("Collection was empty for L2 in LoadCtlFromMF")));
    EXPECT_TRUE(text.contains(QStringLiteral("Tags or items for L3 in LoadCtlFromMF")));
    EXPECT_EQ(text.count(QStringLiteral("LoadCtlFromMF - Problems")), 2);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(MFProxyTest, ShiftArrayMovesByDirectionAndSlots)
{
    struct Case {
        QStringList in;
        int direction;
        qint32 lngSlots;
        QStringList out;
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), e;
    // safUp moves contents to higher indices by lngSlots and blanks the freed low end; safDown
    // moves them to lower indices and blanks the high end. With both flags set, only the last slot
    // is blanked. A single element goes blank, while zero slots or direction 0 leave the array as
    // it was; the size never changes.
    const Case cases[] = {
        {{a, b, c}, safUp, 1, {e, a, b}},
        {{a, b, c}, safDown, 1, {b, c, e}},
        {{a, b, c}, safUp | safDown, 1, {a, b, e}},
        {{a, b, c}, safUp, 2, {e, e, a}},
        {{a}, safUp, 1, {e}},
        {{a, b, c}, safUp, 0, {a, b, c}},
        {{a, b, c}, 0, 3, {a, b, c}},
    };
    auto p = makeProxy();
    for (const Case& k : cases) {
        vb::VbArray<QString> arr(0, k.in.size() - 1);
        for (int i = 0; i < k.in.size(); ++i)
            arr(i) = k.in[i];
        MFProxyInspector::shift(*p, arr, k.direction, k.lngSlots);
        EXPECT_EQ(strings(arr), k.out) << k.in.join(QLatin1Char(',')).toStdString() << " " << k.direction << "x"
                                       << k.lngSlots;
    }
    // An array that has no bounds yet: the trap's.
    vb::VbArray<QString> none;
    // An array with no bounds raises a subscript error, which is trapped. The report shows the
    // array and the enum as placeholders and the slot count as its number.
    MFProxyInspector::shift(*p, none, safUp, 1);
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, vb::ErrSubscript);
    EXPECT_TRUE(reports->shown[0].Procedure.contains(
        QStringLiteral("(strArray()=<Array>, direction=<enumShiftArrayFlags>, lngSlots=1)")));
}

TEST_F(MFProxyTest, MasterFilesReadyCallTheShellWhichMayExtractInsideTheEvent)
{
    auto p = makeProxy();
    ZOLCollectionPtr district;
    // The shell's handler itself calls SetupMF and ReturnMFAsCollection, which shows an extract
    // works from inside the ready event.
    MFProxyLinks::doneGettingMFSeam.set([&] {
        ++masterFileEvents;
        auto set = ZOLCollection::New();
        p->SetupMF(QStringLiteral("GLDSYS.DISTRICT"), QStringLiteral("DISTRICT"), set, QStringLiteral("No"),
                   QStringLiteral("No"), QStringLiteral("Yes"));
        district = p->ReturnMFAsCollection(set);
    });
    // The true argument reaches the hub unchanged, and the first ready event follows the request.
    p->GetRequestedMF(true);
    ASSERT_TRUE(runUntil([&] { return masterFileEvents == 1; }));
    ASSERT_TRUE(district);
    EXPECT_TRUE(district->Exists(QStringLiteral("ITEM_DATA")));
    EXPECT_EQ(lastArgsOf(QStringLiteral("GetRequestedMF")).value(0).toBool(), true);
    // A later ready signal from the server calls the shell again, so the count reaches 2.
    fake->MasterFiles();
    ASSERT_TRUE(runUntil([&] { return masterFileEvents == 2; }));
}

}  // namespace

#include "MFProxyTest.moc"
