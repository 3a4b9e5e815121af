// Start-up and close-down against the in-process session server: Main and
// its steps, the settings answer and its time limit, the master lists and
// the orderly way out.

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

#include "app/Startup.h"
#include "platform/session/DEDaru.h"
#include "support/FakeHub.h"
#include "session/SessionTestSupport.h"
#include "session/modMasterlistRoutines.h"
#include "settings/MFProxy.h"
#include "shell/Wait.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "support/WaitUntil.h"

using namespace sessiontest;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;
using zol::hub::FakeHubLink;

namespace {

// A console stand-in: its unload step runs close-down, as the console's does.
class ConsoleProbe : public zol::FormBase {
public:
    // The form is registered under the name frmMain, so the close-down test finds it as the one
    // window still loaded.
    ConsoleProbe() : FormBase(QStringLiteral("frmMain")) {}
    // This hook runs inside the unload step before close-down is entered again. The close-down
    // test uses it to look at the globals at that moment and to put a fresh list in place.
    std::function<void()> onUnload;

protected:
    // The hook runs first, then CloseDown is entered again, so a close-down that unloads this form
    // re-enters itself from here. The int argument is left unchanged.
    void Form_Unload(int&) override
    {
        if (onUnload)
            onUnload();
        libMain::CloseDown();
    }
};

// The fixture adds to the session fixture a fake hub link that records every call the program
// makes. It also replaces the finishing step through its seam, so the tests can count how often it
// runs.
class StartupTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The link is installed before any test calls Main, so each hub call made during start-up
        // lands in fake->Calls.
        fake = FakeHubLink::Install();
        // Each run of the finishing step only adds one to finishSetups, which settingsAnswered
        // polls.
        libMain::finishSetupSeam.set([this] { ++finishSetups; });
    }
    void TearDown() override
    {
        // While the application object lives: their ends enter the call trace.
        libMain::gMF.reset();
        libMain::gSessionStorage.reset();
        SessionTest::TearDown();
    }

    // The marker file turns both levels to 9; ZOLLOG writes the status log.
    void logEverything()
    {
        zoltest::writeFile(logFolder() + QStringLiteral("LOGGINGON.txt"), "on");
        // The switch is appended to the current command line rather than replacing it, so the
        // session id and port stay.
        useCommandLine(zol::App::Command() + QStringLiteral(",ZOLLOG=Y"));
    }

    // The members the program called, in order, from `first` on.
    QStringList members(int first = 0) const
    {
        QStringList m;
        // A call with no member field gives an empty string, so index i of the result still
        // matches fake->Calls[i]. The order test relies on that.
        for (int i = first; i < fake->Calls.size(); ++i)
            m << fake->Calls[i].value(QStringLiteral("member")).toString();
        return m;
    }
    // This counts across every recorded call from index 0, not from a mark.
    int countOf(const QString& member) const { return int(members().count(member)); }

    bool settingsAnswered(int answers = 1)
    {
        // It polls for up to 3000 ms until finishSetups reaches answers and returns false on
        // timeout, which the callers turn into a failed ASSERT.
        return zoltest::waitUntil([&] { return finishSetups >= answers; }, 3000);
    }

    std::shared_ptr<FakeHubLink> fake;
    int finishSetups = 0;
};

}  // namespace

// ---- Main ----------------------------------------------------------------------------

TEST_F(StartupTest, WithoutASessionIdOnlyTheNoAccessBoxIsShownAndTheProgramEnds)
{
    // Both an empty command line and one whose SID is only blanks must be refused, so blank ids
    // count as missing.
    for (const QString& commandLine : {QString(), QStringLiteral("SID=   ,Port=29432")}) {
        SCOPED_TRACE(commandLine.toStdString());
        // The dialog record and the end counter are cleared on each pass, so the second pass does
        // not count the first pass's box or end.
        zoltest::dialogs().shown.clear();
        end.calls = 0;
        useCommandLine(commandLine);
        EXPECT_TRUE(ends([] { libMain::Main(); }));
        EXPECT_EQ(end.calls, 1);
        EXPECT_EQ(end.lastCode, 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        const zol::DialogRecord& box = zoltest::dialogs().shown[0];
        EXPECT_EQ(box.prompt, QStringLiteral("1 - You Do Not Have Access To This Module"));
        EXPECT_EQ(box.buttons, zol::vbOKOnly);
        // Only the status window was loaded, so no splash appeared before the refusal.
        EXPECT_EQ(zol::Forms::LoadedNames(), QStringList{QStringLiteral("frmStatus")});
        // The program never registered an instance with the hub before ending.
        EXPECT_FALSE(members().contains(QStringLiteral("SetNormalProgramInstanceID")));
    }
}

TEST_F(StartupTest, MainRegistersAsksForSecurityAndSettingsInOrderAndShowsTheSplash)
{
    // Logging is switched on for this test, because the status-log count and the procedure trace
    // below need it.
    logEverything();
    libMain::Main();
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(reports->shown.isEmpty());

    const QStringList m = members();
    const auto at = [&](const QString& member, int from = 0) { return m.indexOf(member, from); };
    const int admitted = at(QStringLiteral("SetNormalProgramInstanceID"));
    const int registered = at(QStringLiteral("MessageToNEB"), admitted);
    // The loop scans forward from the registration for the first call made on the request object.
    // If there is none, it runs past the end and the order check below fails.
    int requestMade = registered;  // the proxy hands the request object its instance
    while (++requestMade < int(fake->Calls.size()) &&
           fake->Calls[requestMade].value(QStringLiteral("object")).toString() != QLatin1String("request")) {
    }
    // The security request is the second MessageToNEB after the instance was admitted.
    const int security = at(QStringLiteral("MessageToNEB"), registered + 1);
    const int general = at(QStringLiteral("AddSettingsRequest"), security);
    const int messages = at(QStringLiteral("AddSettingsRequest"), general + 1);
    const int sent = at(QStringLiteral("GetRequestedSettings"), messages);
    // All steps are checked in one chain, with the full member list as the message, so a wrong
    // order shows the whole sequence.
    EXPECT_TRUE(0 <= admitted && admitted < registered && registered < requestMade && requestMade < security &&
                security < general && general < messages && messages < sent)
        << m.join(' ').toStdString();
    EXPECT_EQ(m.value(requestMade), QStringLiteral("lngHUBInstanceID"));
    // The check compares against the compact JSON text, so the order of the pairs and the blank
    // padding inside ModID must match exactly.
    EXPECT_TRUE(QJsonDocument(fake->Calls[security]).toJson(QJsonDocument::Compact).contains(
        R"(["CMD","ProcessSecurity"],["Mode","Setup"],["FiscalYear","24"],["ModID","ZFINANCE        GLRPTS          "])"));
    const QJsonArray generalArgs = fake->Calls[general].value(QStringLiteral("args")).toArray();
    const QJsonObject generalEntry = generalArgs[0].toObject();
    EXPECT_EQ(generalEntry.value(QStringLiteral("UserID")).toString(), QStringLiteral("USER01"));
    EXPECT_EQ(generalEntry.value(QStringLiteral("AppID")).toString(), QStringLiteral("VIVO"));
    EXPECT_EQ(generalEntry.value(QStringLiteral("ModID")).toString(), QStringLiteral("GENERAL"));
    EXPECT_EQ(generalEntry.value(QStringLiteral("Key")).toString(), QString());
    EXPECT_TRUE(generalArgs[1].toBool());
    const QJsonArray messagesArgs = fake->Calls[messages].value(QStringLiteral("args")).toArray();
    EXPECT_EQ(messagesArgs[0].toObject().value(QStringLiteral("Section")).toString(), QStringLiteral("MESSAGES"));
    EXPECT_FALSE(messagesArgs[1].toBool());

    // The status window stays loaded and hidden; the splash waits at 20.
    auto* status = zol::Forms::IfLoaded<frmStatus>();
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->Visible());
    EXPECT_EQ(status->Caption(), QStringLiteral("ZOLServerTest"));
    auto* splash = zol::Forms::IfLoaded<frmSplash>();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->lblCaption->text(), QStringLiteral("Connected to ZOLHub..."));
    EXPECT_EQ(zol::Forms::LoadedNames(), (QStringList{QStringLiteral("frmStatus"), QStringLiteral("frmSplash")}));
    EXPECT_TRUE(libMain::gSessionStorage);
    ASSERT_TRUE(libMain::gFieldMasterList);
    EXPECT_EQ(libMain::gFieldMasterList->Count(), 0);
    // The setup line is written to the status log exactly twice during start-up.
    EXPECT_EQ(statusLog().count(QStringLiteral(">Setup communication to ZOLHub<")), 2);

    // The procedures were entered in this order.
    const QString trace = traceLog();
    // Starting at -1, a procedure missing from the trace gives indexOf -1 and fails EXPECT_GT.
    // Each found procedure must lie after the previous one.
    int last = -1;
    for (const char* procedure : {"Sub Main", "Sub SetupHUB", "Sub SetUpSecurity", "Sub GetSettings"}) {
        const int here = trace.indexOf(QLatin1String(procedure));
        EXPECT_GT(here, last) << procedure;
        last = here;
    }

    // The finishing step has not run when Main returns. It runs only once the settings answer
    // arrives, which settingsAnswered waits for.
    EXPECT_EQ(finishSetups, 0);
    ASSERT_TRUE(settingsAnswered());
    EXPECT_EQ(finishSetups, 1);
}

TEST_F(StartupTest, EveryCompleteSettingsAnswerRunsTheFinishingStep)
{
    libMain::Main();
    ASSERT_TRUE(settingsAnswered(1));
    // A second request must produce a second answer and a second run of the finishing step.
    libMain::GetSettings();
    ASSERT_TRUE(settingsAnswered(2));
    // The settle gives any extra run time to show up before the counts are checked.
    zoltest::settle(100);
    EXPECT_EQ(finishSetups, 2);
    EXPECT_EQ(countOf(QStringLiteral("GetRequestedSettings")), 2);
}

TEST_F(StartupTest, ASessionStorageThatCannotBeMadeIsReportedAndStartUpStillAsksForTheSettings)
{
    // The storage seam raises error 429 instead of returning storage, which stands for the storage
    // object failing to be created.
    libMain::sessionStorageSeam.set([]() -> std::shared_ptr<DEDaru::SessionStorage> {
        vb::Raise(429, QStringLiteral("DEDaru"), QStringLiteral("ActiveX component can't create object"));
    });
    libMain::Main();
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, 429);
    // The report is attributed to Main, and start-up goes on to send its one settings request.
    EXPECT_TRUE(reports->shown[0].Procedure.startsWith(QStringLiteral("Sub Main")));
    EXPECT_FALSE(libMain::gSessionStorage);
    EXPECT_EQ(countOf(QStringLiteral("GetRequestedSettings")), 1);
    EXPECT_TRUE(settingsAnswered());
}

TEST_F(StartupTest, GetSettingsWhileClosingDownSendsNothing)
{
    libMain::Main();
    const int before = int(fake->Calls.size());
    // The closing flag is set directly, with no close-down run, so the test checks GetSettings'
    // own check of the flag.
    modZOLEXERequired::gClosingDown = true;
    libMain::GetSettings();
    EXPECT_EQ(fake->Calls.size(), before);
}

// ---- The time limit of the first settings answer --------------------------------------

TEST_F(StartupTest, NoSettingsAnswerWithinTheLimitSaysSoAndClosesDown)
{
    // The fake is told to fail GetRequestedSettings, so no settings answer arrives in time.
    fake->FailNext(QStringLiteral("GetRequestedSettings"), 5);
    libMain::Main();
    EXPECT_EQ(end.calls, 0);
    const long limit = modZOLEXERequired::ServerResponseLimit(0);
    EXPECT_EQ(limit, 180);  // the demo session's connection wait time

    // The limit is in seconds. 180 gives (180 - 1) * 1000 = 179000 ms, one second short, and
    // nothing may happen yet.
    zoltest::fakeClock().advanceMs((limit - 1) * 1000);
    zoltest::settle(400);
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());

    // An answer that arrives while the box is open no longer counts.
    bool answeredWhileOpen = false;
    // While the timeout box is open, this hook asks for the settings directly and waits up to 1000
    // ms for an entry to arrive.
    zoltest::dialogs().SetWhileOpen([&] {
        libMain::gMF->GetRequestedSettings();
        answeredWhileOpen = zoltest::waitUntil([] { return libMain::gMF->SettingsEntrySize() > 0; }, 1000);
    });
    // The last second takes the clock to the full 180 s, which fires the timeout.
    zoltest::fakeClock().advanceMs(1000);
    ASSERT_TRUE(zoltest::waitUntil([&] { return end.calls > 0; }, 2000));
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt, QStringLiteral("No settings answer from ZOL Hub."));
    EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbCritical);
    EXPECT_TRUE(answeredWhileOpen);
    // The answer did arrive while the box was open, yet the finishing step never ran.
    EXPECT_EQ(finishSetups, 0);
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
    EXPECT_EQ(end.calls, 1);
    // The start failed: the launcher learns it from the exit code.
    EXPECT_EQ(end.lastCode, 1);
}

TEST_F(StartupTest, TheLimitIsGoneOnceTheFirstAnswerIsComplete)
{
    libMain::Main();
    ASSERT_TRUE(settingsAnswered());
    // 600 s is well past the 180 s limit, so any timer still armed would have fired.
    zoltest::fakeClock().advanceMs(600 * 1000);
    zoltest::settle(400);
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
}

// ---- Master lists ---------------------------------------------------------------------

TEST_F(StartupTest, MasterFilesReadyBuildsBothListsEachFromItsOwnParameters)
{
    libMain::Main();
    ASSERT_TRUE(settingsAnswered());
    // The call count is marked before the master files are announced, so only the calls that
    // follow are read.
    const int first = int(fake->Calls.size());
    // The program handles the announcement from the fake asynchronously, hence the wait on the
    // district list.
    fake->MasterFiles();
    ASSERT_TRUE(zoltest::waitUntil([] { return libMain::gDistrictList != nullptr; }));

    EXPECT_EQ(libMain::gDistrictList->Item(QStringLiteral("ITEM_DATA")).toStringList(),
              (QStringList{QStringLiteral("01 - North"), QStringLiteral("02 - South")}));
    EXPECT_EQ(libMain::gDistrictList->Item(QStringLiteral("TAG_DATA")).toStringList(),
              (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    ASSERT_TRUE(libMain::gFieldMasterList);
    EXPECT_EQ(libMain::gFieldMasterList->Item(QStringLiteral("ITEM_DATA")).toStringList(),
              (QStringList{QStringLiteral("3"), QStringLiteral("12")}));
    // A lookup by the stored name returns the same object as the global.
    EXPECT_EQ(libMain::MasterListGet(QStringLiteral("M_FIELD_MASTER")), libMain::gFieldMasterList);

    // The field-master extract carries none of the district's parameters.
    QList<QStringList> setupKeys;
    // For each SetupMF call after the mark, this collects the first element of every pair in the
    // $set array of its first argument, which gives the parameter names in order.
    for (int i = first; i < fake->Calls.size(); ++i) {
        if (fake->Calls[i].value(QStringLiteral("member")).toString() != QLatin1String("SetupMF"))
            continue;
        QStringList keys;
        for (const QJsonValue& item :
             fake->Calls[i].value(QStringLiteral("args")).toArray()[0].toObject().value(QStringLiteral("$set")).toArray())
            keys << item.toArray()[0].toString();
        setupKeys << keys;
    }
    // The district is set up first with eight parameters, and the field master second with only
    // the sort and name ones.
    ASSERT_EQ(setupKeys.size(), 2);
    EXPECT_EQ(setupKeys[0], (QStringList{"SetSelection01", "ListFields", "TagFields", "SortFieldName1", "SortAlpha1",
                                         "SortASC1", "MFName", "SaveMFName"}));
    EXPECT_EQ(setupKeys[1], (QStringList{"SortFieldName1", "SortAlpha1", "SortASC1", "MFName", "SaveMFName"}));
}

TEST_F(StartupTest, AFailedExtractStoresNothingAndTheListStoredBeforeStays)
{
    logEverything();
    libMain::Main();
    ASSERT_TRUE(settingsAnswered());

    // The first time there is nothing before it.
    fake->FailNext(QStringLiteral("ReturnMFAsCollection"), 5);
    fake->MasterFiles();
    ASSERT_TRUE(zoltest::waitUntil([] { return modMasterlistRoutines::gMasterLists->Exists(QStringLiteral("M_FIELD_MASTER")); }));
    EXPECT_FALSE(modMasterlistRoutines::gMasterLists->Exists(QStringLiteral("DISTRICT1COL")));
    EXPECT_FALSE(libMain::gDistrictList);
    // Looking up the missing name writes an error line to the status log instead of raising a
    // report.
    EXPECT_TRUE(statusLog().contains(QStringLiteral("MasterListGet Error - Can't find masterlist name:DISTRICT1COL<")));

    // Later, the list of the good run stays whole.
    fake->MasterFiles();
    ASSERT_TRUE(zoltest::waitUntil([] { return libMain::gDistrictList != nullptr; }));
    // The good list is held, so a later store could be detected by a change of pointer.
    const ZOLCollectionPtr good = libMain::gDistrictList;
    fake->FailNext(QStringLiteral("ReturnMFAsCollection"), 5);
    const int before = int(fake->Calls.size());
    fake->MasterFiles();
    // The failed call leaves no trace in the server; the field master's does.
    ASSERT_TRUE(zoltest::waitUntil([&] { return members(before).count(QStringLiteral("ReturnMFAsCollection")) == 1; }));
    // The short settle lets any late store happen before the pointer is compared.
    zoltest::settle(50);
    EXPECT_EQ(libMain::gDistrictList, good);
    EXPECT_EQ(good->Count(), 4);  // two districts and the two display lists
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(StartupTest, MasterListGetFindsAStoredNameDespiteTrailingBlanksAndReportsAMissingOne)
{
    logEverything();
    libMain::Main();
    const ZOLCollectionPtr list = ZOLCollection::New();
    modMasterlistRoutines::gMasterLists->SetItem(QStringLiteral("DISTRICT1COL"), QVariant::fromValue(list));
    // Trailing blanks and lower case both find the upper-case stored name.
    EXPECT_EQ(libMain::MasterListGet(QStringLiteral("DISTRICT1COL   ")), list);
    EXPECT_EQ(libMain::MasterListGet(QStringLiteral("district1col")), list);
    EXPECT_FALSE(statusLog().contains(QStringLiteral("MasterListGet Error")));
    EXPECT_FALSE(libMain::MasterListGet(QStringLiteral("NOSUCHLIST ")));
    // The logged name ends at "NOSUCHLIST<", so the trailing blank in the lookup was dropped
    // before the message.
    EXPECT_TRUE(statusLog().contains(QStringLiteral("MasterListGet Error - Can't find masterlist name:NOSUCHLIST<")));
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- Close-down -------------------------------------------------------------------------

TEST_F(StartupTest, CloseDownEnteredAgainFromTheConsolesUnloadRunsItsFirstPartOnce)
{
    libMain::Main();
    ASSERT_TRUE(settingsAnswered());
    // A district list is planted, so the first part of close-down has something to release.
    libMain::gDistrictList = ZOLCollection::New();
    auto* console = new ConsoleProbe;
    zol::Forms::Load(*console);
    console->Show();

    bool releasedBeforeUnload = false;
    const ZOLCollectionPtr later = ZOLCollection::New();
    console->onUnload = [&] {
        // This records whether both the session storage and the district list were already gone
        // when the console's unload began.
        releasedBeforeUnload = !libMain::gSessionStorage && !libMain::gDistrictList;
        // A second run of the first part would release this one too.
        libMain::gDistrictList = later;
    };
    // CloseDown must end the program rather than return.
    EXPECT_TRUE(ends([] { libMain::CloseDown(); }));
    EXPECT_TRUE(releasedBeforeUnload);
    // The list planted during unload is still there, so the first part did not run a second time.
    EXPECT_EQ(libMain::gDistrictList, later);
    EXPECT_EQ(end.calls, 1);
    // The program ended inside the console's unload step, after every other
    // window had gone.
    EXPECT_EQ(zol::Forms::LoadedNames(), QStringList{QStringLiteral("frmMain")});
    EXPECT_TRUE(reports->shown.isEmpty());
    // The session link is closed: the session object no longer reaches the server.
    modZOLEXERequired::gClosingDown = false;
    EXPECT_EQ(libMain::gSessionClient->strUserName(), QString());
}

TEST_F(StartupTest, CloseDownWithoutASessionObjectUnloadsEverythingQuietly)
{
    // Only the status window is loaded and Main never ran, so there is no session object to
    // release.
    zol::Forms::Get<frmStatus>();
    EXPECT_TRUE(ends([] { libMain::CloseDown(); }));
    EXPECT_EQ(end.calls, 1);
    // No form is left loaded, in contrast to the console test, where frmMain stays.
    EXPECT_EQ(zol::Forms::Count(), 0);
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
}
