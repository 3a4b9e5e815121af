// The shell's requests around the session: version check, security and
// user-security requests, the client information record and the launcher
// instance id.

#include "support/FakeHub.h"
#include "protocol/HubProtocol.h"
#include "protocol/HubTypes.h"
#include "platform/appserver/ZOLSocketManager.h"
#include "session/SessionTestSupport.h"
#include "session/MStringSortRoutines.h"
#include "session/SessionRequests.h"
#include "shell/modZOLEXERequired.h"

using namespace sessiontest;
using namespace modZOLEXERequired;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;
using zol::hub::FakeHubLink;

namespace {

// A socket manager that only holds its header properties.
class HeaderOnly : public zol::ZOLSocketManager {
public:
    // The text ManagerInfo returns; BuildClientInfo keeps only its last 8 characters, as the
    // second record below shows.
    QString info;
    QString ManagerInfo() const override { return info; }
    // The connection members do nothing and OpenConnection gives 0, so BuildClientInfo can read
    // the task properties without any link being made.
    qint32 OpenConnection(const QString&, const QString&) override { return 0; }
    void AddConnection(const QString&, const QString&, const QString&) override {}
    void Send_To_Server(const QString&) override {}
    void SetKeys(const QString&, const QString&) override {}
    void SetSentinels(const QString&, const QString&, const QString&) override {}
    void CommandDone(bool) override {}
    void CloseConnection(const QString&) override {}
};

class SessionRequestsTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Puts a fake hub link in place whose Calls list records every call the session object
        // makes, so requests can be read back without a server.
        fake = FakeHubLink::Install();
    }
    // The keyed requests the session object sent, as the server received them.
    QList<ZOLCollectionPtr> requestsSent() const
    {
        QList<ZOLCollectionPtr> sent;
        // Only MessageToNEB calls carry a keyed request; the first argument is decoded back into
        // the collection the session object sent.
        for (const QJsonObject& c : fake->Calls)
            if (c.value(QStringLiteral("member")).toString() == QLatin1String("MessageToNEB"))
                sent << zol::AsCollection(zol::hub::DecodeValue(c.value(QStringLiteral("args")).toArray().at(0)));
        return sent;
    }
    std::shared_ptr<FakeHubLink> fake;
};

}  // namespace

TEST_F(SessionRequestsTest, ServerVersionCheck)
{
    logStatusLines();
    struct Case {
        const char* version;
        bool mismatch;
    } cases[] = {{"201", false}, {"299", false}, {"200", true}, {"301", true}, {"", true}};
    for (const Case& c : cases) {
        // Cleared on every case, so the size check counts only the box this case showed.
        zoltest::dialogs().shown.clear();
        DevLib::SERVER_VERSION = QLatin1String(c.version);
        EXPECT_EQ(CheckServerVersion(false), c.mismatch) << c.version;
        EXPECT_EQ(zoltest::dialogs().shown.size(), c.mismatch ? 1 : 0) << c.version;
    }
    DevLib::SERVER_VERSION = QStringLiteral("200");
    zoltest::dialogs().shown.clear();
    CheckServerVersion(false);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    // The prompt gives the client version as 2.1 and the server value exactly as it was set.
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
              QStringLiteral("Client vs Server version mismatch.  Client Version: 2.1  Server: 200"));
    EXPECT_EQ(zoltest::dialogs().shown[0].title, QStringLiteral("Version mismatch"));
    EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbCritical);
    // With diagnostics on, the check also writes the client's major number and both server
    // versions to the status log.
    EXPECT_TRUE(statusLog().contains(QStringLiteral("<M>app.major>2<SERVER_VERSION_NEB><SERVER_VERSION>200<\"")));

    DevLib::SERVER_VERSION_NEB = QStringLiteral("300");
    // Passing true checks SERVER_VERSION_NEB instead of SERVER_VERSION, and "(NEB)" appears in the
    // prompt.
    EXPECT_TRUE(CheckServerVersion(true));
    EXPECT_EQ(zoltest::dialogs().shown.last().prompt,
              QStringLiteral("Client vs Server version mismatch (NEB).  Client Version: 2.1  Server: 300"));
}

TEST_F(SessionRequestsTest, SecurityRequestKeysModIdAndTheYearWrittenBack)
{
    logStatusLines();
    openSession();
    // A blank year goes in, and the fiscal year the server answers with is written back through
    // the reference.
    QString year = QStringLiteral("  ");
    SecurityRequestForModule(QStringLiteral("ZFINANCE"), QStringLiteral("GLRPTS"), year);
    EXPECT_EQ(year, QStringLiteral("24"));

    const QList<ZOLCollectionPtr> sent = requestsSent();
    ASSERT_EQ(sent.size(), 2);  // the registration, then this
    const ZOLCollectionPtr r = sent[1];
    // The keys are checked in order, since the request is sent as an ordered collection.
    EXPECT_EQ(r->Keys(), (QStringList{"CMD", "Mode", "FiscalYear", "ModID"}));
    EXPECT_EQ(r->Item("CMD").toString(), QStringLiteral("ProcessSecurity"));
    EXPECT_EQ(r->Item("Mode").toString(), QStringLiteral("Setup"));
    EXPECT_EQ(r->Item("FiscalYear").toString(), QStringLiteral("24"));
    // ModID is the application padded to 16 characters, then the module padded to 16: "ZFINANCE"
    // (8) plus 8 blanks, then "GLRPTS" (6) plus 10 blanks, 32 in all.
    EXPECT_EQ(r->Item("ModID").toString(), QStringLiteral("ZFINANCE") + QString(8, ' ') + QStringLiteral("GLRPTS") +
                                               QString(10, ' '));

    // The reply also fills the module and task security collections, with two modules and one task
    // in this configuration.
    ASSERT_TRUE(mcolModuleSecurity && mcolTaskSecurity);
    EXPECT_EQ(mcolModuleSecurity->Count(), 2);
    EXPECT_EQ(mcolTaskSecurity->Count(), 1);
    const QString log = statusLog();
    EXPECT_TRUE(log.contains(QStringLiteral(">SecurityRequestForModule strApp>ZFINANCE<strmodule>GLRPTS<strFiscalYear>24<<\"")));
    EXPECT_TRUE(log.contains(
        QStringLiteral(">SecurityRequestForModule  strFiscalYear>24<Total Modules>2<Total Tasks>1<<\"")));

    // A year of "150" or "-1" is replaced by the server's "24", an empty year stays empty, and
    // "23" or "XY" are sent and kept as given.
    for (const auto& [given, used] : {std::pair{"150", "24"}, std::pair{"-1", "24"}, std::pair{"", ""},
                                      std::pair{"23", "23"}, std::pair{"XY", "XY"}}) {
        QString y = QLatin1String(given);
        SecurityRequestForModule(QStringLiteral("A VERYLONGAPPLICATIONID"), QStringLiteral("M"), y);
        EXPECT_EQ(y, QLatin1String(used)) << given;
        EXPECT_EQ(requestsSent().last()->Item("FiscalYear").toString(), QLatin1String(used)) << given;
        // An application id longer than 16 characters is cut to its first 16, so "A
        // VERYLONGAPPLIC" is followed directly by "M" and 15 blanks.
        EXPECT_EQ(requestsSent().last()->Item("ModID").toString(),
                  QStringLiteral("A VERYLONGAPPLIC") + QStringLiteral("M") + QString(15, ' '));
    }
}

TEST_F(SessionRequestsTest, WithoutASessionObjectNothingIsSent)
{
    QString year = QStringLiteral("  ");
    SecurityRequestForModule(QStringLiteral("ZFINANCE"), QStringLiteral("GLRPTS"), year);
    // With no session object the year is left untouched and neither security collection is
    // created.
    EXPECT_EQ(year, QStringLiteral("  "));
    EXPECT_FALSE(mcolModuleSecurity);
    EXPECT_FALSE(mcolTaskSecurity);
    // UsersecRequestAll still returns a collection, just an empty one, rather than null.
    const ZOLCollectionPtr reply = UsersecRequestAll(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Count(), 0);
    EXPECT_TRUE(fake->Calls.isEmpty());
    // No session object gives 2 here, against 1 with a session open and 0 after the program name
    // changes, as the launcher test shows.
    EXPECT_EQ(GetHUBInstanceIDfromCaller(), 2);
}

TEST_F(SessionRequestsTest, UserSecurityRequestAndItsItems)
{
    openSession();
    const ZOLCollectionPtr all = UsersecRequestAll(false);
    // Without a refresh the request holds only CMD; with one, REFRESH is added with the text
    // "True".
    EXPECT_EQ(requestsSent().last()->Keys(), QStringList{"CMD"});
    EXPECT_EQ(requestsSent().last()->Item("CMD").toString(), QStringLiteral("UsersecRequestAll"));
    ASSERT_EQ(all->Count(), 2);
    // Each reply item is a UsersecItem value, with the program name and its parameter flags as
    // separate fields.
    const auto first = all->Item(1).value<DEDaru::UsersecItem>();
    EXPECT_EQ(first.Program, QStringLiteral("GLRPT01"));
    EXPECT_EQ(first.parms, QStringLiteral("YYNN"));

    UsersecRequestAll(true);
    EXPECT_EQ(requestsSent().last()->Keys(), (QStringList{"CMD", "REFRESH"}));
    EXPECT_EQ(requestsSent().last()->Item("REFRESH").toString(), QStringLiteral("True"));
}

TEST_F(SessionRequestsTest, ClientInformationRecord)
{
    const ZOLClass& s = openSession();
    fake->SetValue(QStringLiteral("strServer"), QStringLiteral("SRV01"));
    HeaderOnly sm;
    sm.Task_App(QStringLiteral("ZFINANCE"));
    sm.Task_Module(QStringLiteral("VAVOZO"));
    sm.Task_Task(QString());

    const QString record =
        MStringSortRoutines::BuildClientInfo(QStringLiteral("AB"), &s, &sm, QStringLiteral("ZOL Server Test"));
    const QString fields =
        QStringLiteral("07SRVUSERUSER01123240001ZOLServerTestZOL Server TestSRV0129432ZFINANCEVAVOZO");
    // "AB" plus 98 blanks makes the first 100 characters, and the fields take 76 of the remaining
    // 400.
    EXPECT_EQ(record, QStringLiteral("AB") + QString(98, ' ') + fields + QString(500 - 100 - fields.size(), ' '));

    // Cuts: first 3 of the district, last 30 of the user, first 100 of the
    // text; the program twice without a description; last 8 of ManagerInfo.
    fake->SetValue(QStringLiteral("strUserDiNo"), QStringLiteral("12345"));
    fake->SetValue(QStringLiteral("strUserName"), QString(10, 'x') + QString(30, 'U'));
    sm.info = QStringLiteral("ZOLSocketManager 6.02.0017");
    const QString text = QString(100, 'T') + QString(20, 'z');
    const QString cut = MStringSortRoutines::BuildClientInfo(text, &s, &sm);
    // The 120-character text is cut to its first 100, so the total length stays at 500.
    EXPECT_EQ(cut.size(), 500);
    EXPECT_EQ(cut.left(100), QString(100, 'T'));
    const QString cutFields = QStringLiteral("07SRVUSER") + QString(30, 'U') +
                              QStringLiteral("123240001ZOLServerTestZOLServerTestSRV0129432.02.0017ZFINANCEVAVOZO");
    EXPECT_EQ(cut.mid(100), cutFields + QString(400 - cutFields.size(), ' '));

    // Nothing to read from: the fields are empty.
    EXPECT_EQ(MStringSortRoutines::BuildClientInfo(QStringLiteral("AB"), nullptr, nullptr),
              QStringLiteral("AB") + QString(98, ' ') + QStringLiteral("ZOLServerTestZOLServerTest") + QString(374, ' '));
}

TEST_F(SessionRequestsTest, LauncherInstanceOfThisProgram)
{
    openSession();
    // The id depends on the program's own executable name: renaming it to "dedaru" gives 0 instead
    // of 1.
    EXPECT_EQ(GetHUBInstanceIDfromCaller(), 1);
    zol::App::SetEXEName(QStringLiteral("dedaru"));
    EXPECT_EQ(GetHUBInstanceIDfromCaller(), 0);
    EXPECT_TRUE(traceLog().contains(QStringLiteral("->modZOLEXERequired : Function GetHUBInstanceIDfromCaller : ()")));
}

TEST_F(SessionRequestsTest, TheFileExistsIsTraced)
{
    const QString missing = zoltest::tempRoot() + QStringLiteral("/missing.txt");
    // Both the entry ("->") and the exit ("<-") of TheFileExists are traced, each carrying the
    // filename it was given.
    EXPECT_FALSE(modZOLEXERequired::TheFileExists(missing));
    const QString entry = QStringLiteral("modZOLEXERequired : Function TheFileExists : (filename=") + missing + ')';
    const QString trace = traceLog();
    EXPECT_TRUE(trace.contains(QStringLiteral("->") + entry)) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("<-") + entry));
}
