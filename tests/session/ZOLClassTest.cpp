// The session object against the in-process session server: opening,
// keyed requests, the package file, the kinds of value members and their
// exceptions, security and help requests.

#include "SessionTestSupport.h"
#include "platform/session/DEDaru.h"
#include "support/FakeHub.h"
#include "protocol/HubProtocol.h"
#include "support/WaitUntil.h"

using namespace sessiontest;
using zol::ZOLCollection;
using zol::ZOLCollectionPtr;
using zol::hub::FakeHubLink;

namespace {

// Fixture shared by every test here. The base set-up runs first, and then a fake session server
// link is installed, so `fake` and the helpers below read the link belonging to the current test.
class ZOLClassTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        fake = FakeHubLink::Install();
    }

    // The server's value as it holds it, past the session object's rules.
    static QVariant raw(const QString& name) { return DEDaru::NEBMessage::New()->Get(name); }
    // The calls of one member the session object made.
    QList<QJsonObject> callsOf(const QString& member) const
    {
        // Keeps the recorded calls whose "member" field equals the given name, in the order they
        // were recorded. `.last()` on the result is therefore the most recent call of that member.
        QList<QJsonObject> found;
        for (const QJsonObject& c : fake->Calls)
            if (c.value(QStringLiteral("member")).toString() == member)
                found << c;
        return found;
    }
    // Turns each element of the call's "args" array into text. A non-string JSON value becomes an
    // empty QString, as `QJsonValue::toString` does.
    static QStringList textArgs(const QJsonObject& call)
    {
        QStringList out;
        for (const QJsonValue& v : call.value(QStringLiteral("args")).toArray())
            out << v.toString();
        return out;
    }

    // Reassigned inside the refusal cases loop, so each case starts from its own freshly installed
    // link.
    std::shared_ptr<FakeHubLink> fake;
};

}  // namespace

// ---- Opening ----------------------------------------------------------------------

TEST_F(ZOLClassTest, OpeningRegistersStartsTheAliveCheckAndFillsTheReportValues)
{
    zoltest::writeFile(modZOLEXERequired::gUserDataRoot + QStringLiteral("/Updates/package.txt"),
                       "$name\nZOL\n$version\n2024.03 build 7\n$files\nx.dll\n");
    useCommandLine(QStringLiteral("SID=") + kSid + QStringLiteral("EXTRA6"));  // 40 characters, cut to 34
    ZOLClass& s = openSession();

    // A successful opening neither ends the program nor shows any box.
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    // Opening asks for the process id once, and asks once for admission as a normal program
    // instance.
    ASSERT_EQ(callsOf(QStringLiteral("lngProcessID")).size(), 1);
    ASSERT_EQ(callsOf(QStringLiteral("SetNormalProgramInstanceID")).size(), 1);
    // The registration is one MessageToNEB call. Its first argument decodes to a collection.
    const QList<QJsonObject> reg = callsOf(QStringLiteral("MessageToNEB"));
    ASSERT_EQ(reg.size(), 1);
    const ZOLCollectionPtr sent = zol::AsCollection(zol::hub::DecodeValue(reg[0]["args"].toArray()[0]));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Keys(), (QStringList{"CMD", "SetupNormalProgram", "ProgramName"}));
    EXPECT_EQ(sent->Item("CMD").toString(), QStringLiteral("ProcessNEBRequest"));
    EXPECT_EQ(sent->Item("SetupNormalProgram").toString(), QStringLiteral("DEDARU"));
    EXPECT_EQ(sent->Item("ProgramName").toString(), QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(s.strSessionID(), kSid);

    // The alive check is a 500 ms timer, and it is already enabled when opening returns.
    ASSERT_TRUE(s.AliveTimer());
    EXPECT_EQ(s.AliveTimer()->Interval(), 500);
    EXPECT_TRUE(s.AliveTimer()->Enabled());

    using namespace modZiveVizu;
    EXPECT_EQ(FSTstrCID, QStringLiteral("07"));
    EXPECT_EQ(FSTstrPort, QStringLiteral("29432"));
    EXPECT_EQ(FSTstrServer, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(FSTstrUserName, QStringLiteral("USER01"));
    EXPECT_EQ(FSTstrServerUserName, QStringLiteral("SRVUSER"));
    EXPECT_EQ(FSTstrUserSite, QStringLiteral("0001"));
    EXPECT_EQ(FSTstrUserYear, QStringLiteral("24"));
    EXPECT_EQ(FSTstrUserDiNo, QStringLiteral("123"));
    EXPECT_EQ(FSTstrUserDiName, QStringLiteral("* N/A *"));
    EXPECT_EQ(FSTstrHUBVersion, QStringLiteral("2024.03 build 7"));
}

TEST_F(ZOLClassTest, ABlankOrMissingSessionIdIsNoSession)
{
    // Three lines: no command line at all, an SID made only of blanks, and a command line with no
    // SID key. None of them may count as a session.
    for (const QString& line : {QString(), QStringLiteral("SID=    "), QStringLiteral("PORT=1")}) {
        useCommandLine(line);
        // Constructing the object alone is enough for ZOLHUBSession to answer; the session is
        // never opened here.
        ZOLClass s;
        EXPECT_FALSE(s.ZOLHUBSession()) << line.toStdString();
    }
}

TEST_F(ZOLClassTest, TheLauncherItselfRegistersWithoutAdmission)
{
    // Running under the launcher's own name changes the registration. It uses "SetupHUB" and the
    // program name "HUB", and it skips the admission call.
    zol::App::SetEXEName(QStringLiteral("zolhub"));
    openSession();
    EXPECT_TRUE(callsOf(QStringLiteral("SetNormalProgramInstanceID")).isEmpty());
    const QList<QJsonObject> reg = callsOf(QStringLiteral("MessageToNEB"));
    ASSERT_EQ(reg.size(), 1);
    const ZOLCollectionPtr sent = zol::AsCollection(zol::hub::DecodeValue(reg[0]["args"].toArray()[0]));
    EXPECT_EQ(sent->Keys(), (QStringList{"CMD", "SetupHUB", "ProgramName"}));
    EXPECT_EQ(sent->Item("SetupHUB").toString(), QStringLiteral("DEDARU"));
    EXPECT_EQ(sent->Item("ProgramName").toString(), QStringLiteral("HUB"));
    EXPECT_EQ(end.calls, 0);  // the unadmitted request fails quietly
}

TEST_F(ZOLClassTest, ARefusedOrUnreachableSessionShowsTheBoxAndEndsAtOnce)
{
    // Shared prompt for the two cases where no session server answers at all.
    const QString noHub =
        QStringLiteral("This program requires ZOL Hub to be running first.  Please start a ZOL Hub Session");
    // Each case pairs a set-up, run before opening, with the box text and box title it must
    // produce.
    const struct {
        const char* name;
        std::function<void()> before;
        QString prompt;
        QString title;
    } cases[] = {
        {"unknown session", [] { useCommandLine(QStringLiteral("SID=NOSUCHSESSION")); }, noHub,
         QStringLiteral("Error - No ZOL Hub session")},
        {"no server to link to",
         [this] {
             // With the server killed and the shared link dropped, there is no server left to link
             // to.
             fake->Kill();
             zol::hub::DropSharedLink();
         },
         noHub, QStringLiteral("Error - No ZOL Hub session")},
        // The link was made, and the server went before it answered.
        {"a server gone from the link",
         [this] {
             // Here the shared link is made first and the server is then killed, so the link
             // exists but nobody admits the program.
             zol::hub::SharedLink();
             fake->Kill();
         },
         QStringLiteral("The link to the ZOL Hub session server ended before this program was admitted: the session "
                        "server's process is gone"),
         QStringLiteral("Error - ZOL Hub refused the link")},
    };
    // Every case resets the fake, the command line, the shown boxes and the end counter, so
    // nothing from the previous case leaks in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeHubLink::Install();
        useCommandLine(QStringLiteral("SID=") + kSid);
        zoltest::dialogs().shown.clear();
        end.calls = 0;
        c.before();
        // A fresh session object replaces the global client. Its SID is present, so ZOLHUBSession
        // is true, and only ZOLOpenHUB meets the failure.
        libMain::gSessionClient = std::make_shared<ZOLClass>();
        ASSERT_TRUE(session().ZOLHUBSession());
        // `ends` reports whether the wrapped call ended the program.
        EXPECT_TRUE(ends([] { session().ZOLOpenHUB(); }));
        EXPECT_EQ(end.calls, 1);
        // A refused or unreachable session ends the program exactly once, with exit code 1, right
        // after the box.
        EXPECT_EQ(end.lastCode, 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        const zol::DialogRecord& box = zoltest::dialogs().shown.first();
        EXPECT_EQ(box.prompt, c.prompt);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.buttons, zol::vbCritical);
        EXPECT_TRUE(reports->shown.isEmpty());  // no error dialog
        // A failed opening never starts the alive check.
        EXPECT_FALSE(session().AliveTimer());
    }
}

// ---- Keyed requests ---------------------------------------------------------------

TEST_F(ZOLClassTest, KeyedRequestErrorFiveIsIgnoredAndLeavesTheReply)
{
    ZOLClass& s = openSession();
    auto reply = ZOLCollection::New();
    reply->Add(QStringLiteral("before"), QStringLiteral("Mark"));
    auto request = ZOLCollection::New();
    request->Add(QStringLiteral("ProcessSecurity"), QStringLiteral("CMD"));
    // Makes only the next MessageToNEB fail, with error 5.
    fake->FailNext(QStringLiteral("MessageToNEB"), 5);
    EXPECT_FALSE(ends([&] { s.MessageToNEB(request, reply); }));
    // The reply still holds only its earlier key, "Mark". Error 5 neither clears the reply nor
    // adds to it.
    EXPECT_EQ(reply->Keys(), QStringList{"Mark"});
    // Error 5 does not mark the server as lost, and it ends nothing.
    EXPECT_FALSE(s.booLostHUB());
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(ZOLClassTest, KeyedRequestLostServerClosesDownOnce)
{
    // Status lines are logged from before opening, so the closing line checked below is captured.
    logStatusLines();
    ZOLClass& s = openSession();
    // A loaded form lets the test see that closing down unloads every form.
    loadForm(QStringLiteral("frmMain"), true);
    for (int i = 0; i < 2; ++i) {
        fake->FailNext(QStringLiteral("MessageToNEB"), 462);
        ends([&] { s.MessageToNEB(ZOLCollection::New(), ZOLCollection::New()); });
    }
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
    EXPECT_EQ(zol::Forms::Count(), 0);
    // The closing status line holds the error number and the VB error text for 462 after
    // "<errmsg>".
    EXPECT_TRUE(statusLog().contains(QStringLiteral("CLosing  err:462<errmsg>") + vb::ErrorText(462)));
    EXPECT_EQ(errorOf([&] { s.strWEBAPIURL(QStringLiteral("x")); }), 0);  // closing: sets are ignored
}

// ---- Package file -----------------------------------------------------------------

TEST_F(ZOLClassTest, PackageSectionReader)
{
    // Each case gives a package file's bytes and the `$version` section text expected from it.
    struct Case {
        const char* name;
        QByteArray file;
        QString section;
    } cases[] = {
        {"text, empty line, text", "$version\nfirst\n\nsecond\n$end\nlater\n", QStringLiteral("first\r\n\r\nsecond")},
        {"blank lines before the text", "x $VERSION x\n\n\nonly\n$", QStringLiteral("only")},
        {"to the end of the file", "$version\r\na\r\nb\r\n", QStringLiteral("a\r\nb")},
        {"no such section", "$name\nZOL\n", QString()},
    };
    for (const Case& c : cases) {
        const QString path = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/package.txt"), c.file);
        EXPECT_EQ(ZOLClass::ReadPackageSection(path, QStringLiteral("$version")), c.section) << c.name;
    }
    // A file that does not exist gives an empty section, not an error.
    EXPECT_EQ(ZOLClass::ReadPackageSection(zoltest::tempRoot() + QStringLiteral("/missing.txt"),
                                           QStringLiteral("$version")),
              QString());
    // The start reads it too: a FIFO nobody writes in its place gives
    // nothing rather than hold the start up for good.
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/package.fifo");
    ASSERT_TRUE(zoltest::makeFifo(fifo));
    EXPECT_EQ(ZOLClass::ReadPackageSection(fifo, QStringLiteral("$version")), QString());
}

// ---- Kinds of value members -------------------------------------------------------

namespace {
// The four situations in which a value member is read while it cannot get a real answer.
enum class Condition { ClosingDown, ServerGone, OtherError, NoMessageObject };
struct KindCase {
    const char* name;
    Condition condition;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};
}  // namespace

class MemberKindTest : public ZOLClassTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MemberKindTest, TracedLightAndUnguardedReads)
{
    ZOLClass& s = openSession();
    // Gives strWEBAPIURL a value, so that in each condition only the failure decides what the read
    // does.
    fake->SetValue(QStringLiteral("strWEBAPIURL"), QStringLiteral("http://api"));
    const Condition c = GetParam().condition;
    // Entry and exit trace lines of the traced read.
    const QString entry = QStringLiteral("->ZOLClass : Property (Get) strServer : ()");
    const QString exit = QStringLiteral("<-ZOLClass : Property (Get) strServer : ()");
    const qsizetype entriesBefore = traceLog().count(entry);  // opening read it once
    const int callsBefore = int(fake->Calls.size());
    switch (c) {
    case Condition::ClosingDown: modZOLEXERequired::gClosingDown = true; break;
    case Condition::ServerGone:
    case Condition::OtherError:
        // Each of the three members fails once: with 462, as a lost server, or with 5, as any
        // other error.
        for (const char* m : {"strServer", "strUserName", "strWEBAPIURL"})
            fake->FailNext(QLatin1String(m), c == Condition::ServerGone ? 462 : 5);
        break;
    // Closing the HUB leaves no message object, so a read that is passed on raises error 91.
    case Condition::NoMessageObject: s.ZOLCloseHUB(); break;
    }

    // The three kinds: strServer is traced and guarded, strUserName is guarded but untraced, and
    // strWEBAPIURL is unguarded, so its error reaches the caller. Both guarded reads give an empty
    // string.
    EXPECT_EQ(s.strServer(), QString());
    EXPECT_EQ(s.strUserName(), QString());
    const long unguarded = errorOf([&] { s.strWEBAPIURL(); });

    const QString trace = traceLog();
    const qsizetype traced = trace.count(entry) - entriesBefore;
    // Every traced entry has its matching exit, even when the read failed.
    EXPECT_EQ(trace.count(exit), trace.count(entry));
    EXPECT_FALSE(trace.contains(QStringLiteral("strUserName")));
    EXPECT_FALSE(trace.contains(QStringLiteral("strWEBAPIURL")));
    switch (c) {
    case Condition::ClosingDown:
        // While closing down, no member reaches the server or the trace.
        EXPECT_EQ(traced, 0);
        EXPECT_EQ(unguarded, 0);
        EXPECT_EQ(fake->Calls.size(), callsBefore);  // nothing asked
        EXPECT_TRUE(reports->shown.isEmpty());
        break;
    case Condition::ServerGone:
    case Condition::NoMessageObject:
        EXPECT_EQ(traced, 1);
        // The unguarded read passes its error on: 462 for a lost server, 91 with no message
        // object. Neither of these shows a report.
        EXPECT_EQ(unguarded, c == Condition::ServerGone ? 462 : 91);
        EXPECT_TRUE(reports->shown.isEmpty());
        break;
    case Condition::OtherError:
        EXPECT_EQ(traced, 1);
        EXPECT_EQ(unguarded, 5);
        ASSERT_EQ(reports->shown.size(), 1);  // the traced read only; "&Continue" gives the empty value
        EXPECT_EQ(reports->shown[0].Number, 5);
        EXPECT_EQ(reports->shown[0].LineNumber, 100);
        EXPECT_TRUE(reports->shown[0].Procedure.startsWith(QStringLiteral("Property (Get) strServer")));
        break;
    }
}

// Each instantiated test is named after its case, for example
// "Conditions/MemberKindTest.ServerGone".
INSTANTIATE_TEST_SUITE_P(Conditions, MemberKindTest,
                         ::testing::Values(KindCase{"ClosingDown", Condition::ClosingDown},
                                           KindCase{"ServerGone", Condition::ServerGone},
                                           KindCase{"OtherError", Condition::OtherError},
                                           KindCase{"NoMessageObject", Condition::NoMessageObject}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZOLClassTest, WhileClosingDownEveryMemberButOneIsEmpty)
{
    ZOLClass& s = openSession();
    // The fake server sends a CLOSEDOWN command, and the test polls until the program has ended.
    fake->Send([] {
        auto c = ZOLCollection::New();
        c->Add(QStringLiteral("CLOSEDOWN"), QStringLiteral("CMD"));
        return c;
    }());
    zoltest::waitUntil([&] { return end.calls > 0; });
    ASSERT_EQ(end.calls, 1);
    const int callsBefore = int(fake->Calls.size());
    // booCloseFromNEB is the one member that still answers: it reports true, because the close
    // came from the server.
    EXPECT_TRUE(s.booCloseFromNEB());
    EXPECT_FALSE(s.booLostHUB());
    EXPECT_EQ(s.lngConnectionWaitTime(), 0);
    EXPECT_FALSE(s.booCanLog());
    EXPECT_EQ(s.ServerDate(), QString());  // not the local date
    EXPECT_EQ(s.GetServerPortFromModuleName(QStringLiteral("ZFINANCE"), QStringLiteral("VAVOZO"), QStringLiteral("29432")),
              QString());
    EXPECT_EQ(s.colModuleSecForYear(QStringLiteral("24")), nullptr);
    EXPECT_EQ(s.ProcessRequestForUSERSEC(QStringLiteral("GLRPT01"), 1, 2), QString());
    // The admission request also refuses while closing down.
    EXPECT_FALSE(s.SetNormalProgramInstanceID(kSid));
    // Sets are ignored without any error.
    s.strUserName(QStringLiteral("OTHER"));
    s.strDesc(QStringLiteral("x"));
    EXPECT_EQ(fake->Calls.size(), callsBefore);
}

TEST_F(ZOLClassTest, TheStatedExceptionsToTheKinds)
{
    ZOLClass& s = openSession();

    // A lost server during the strDesc set reports nothing.
    fake->FailNext(QStringLiteral("strDesc"), 462);
    s.strDesc(QStringLiteral("a"));
    EXPECT_TRUE(reports->shown.isEmpty());
    fake->FailNext(QStringLiteral("strProcessInfo"), 462);
    s.strProcessInfo(QStringLiteral("a"));  // its set reports even a lost server
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Number, 462);
    EXPECT_TRUE(reports->shown[0].Procedure.startsWith(QStringLiteral("Property (Let) strProcessInfo")));

    // 180 is the server's answer. A failed read of this member gives 0 and adds no report, so the
    // count stays at 1.
    EXPECT_EQ(s.lngConnectionWaitTime(), 180);
    fake->FailNext(QStringLiteral("lngConnectionWaitTime"), 5);
    EXPECT_EQ(s.lngConnectionWaitTime(), 0);
    EXPECT_EQ(reports->shown.size(), 1);
    // The set reaches the server unchanged.
    s.lngConnectionWaitTime(300);
    EXPECT_EQ(raw(QStringLiteral("lngConnectionWaitTime")).toInt(), 300);

    s.strDesc(QStringLiteral("b"));
    const QString trace = traceLog();
    // Sets are traced with their parameter names. The strDesc trace spells the member in lower
    // case.
    EXPECT_TRUE(trace.contains(QStringLiteral("->ZOLClass : Property (Let) lngConnectionWaitTime : (lngTime=300)")));
    EXPECT_TRUE(trace.contains(QStringLiteral("->ZOLClass : Property (Let) strdesc : (strVal=b)")));
    EXPECT_FALSE(trace.contains(QStringLiteral("Get) lngConnectionWaitTime")));  // its read is light
}

TEST_F(ZOLClassTest, TrailingBlanksPerMember)
{
    ZOLClass& s = openSession();
    // Trailing blanks differ by member. strServer, strPort and strCallingProgram are trimmed on
    // reading, while strUserName keeps its blanks.
    fake->SetValue(QStringLiteral("strServer"), QStringLiteral("host01   "));
    fake->SetValue(QStringLiteral("strUserName"), QStringLiteral("USER01  "));
    fake->SetValue(QStringLiteral("strPort"), QStringLiteral("29432 "));
    fake->SetValue(QStringLiteral("strCallingProgram"), QStringLiteral("GL "));
    EXPECT_EQ(s.strServer(), QStringLiteral("host01"));
    EXPECT_EQ(s.strUserName(), QStringLiteral("USER01  "));
    EXPECT_EQ(s.strPort(), QStringLiteral("29432"));
    EXPECT_EQ(s.strCallingProgram(), QStringLiteral("GL"));

    // Each set sends "srv  ". strServer, strUserSite and strServerUserName store the blanks as
    // given, and the others store "srv".
    struct Set {
        const char* member;
        std::function<void(const QString&)> set;
        const char* stored;
    } sets[] = {
        {"strServer", [&](const QString& v) { s.strServer(v); }, "srv  "},
        {"strPort", [&](const QString& v) { s.strPort(v); }, "srv"},
        {"strCID", [&](const QString& v) { s.strCID(v); }, "srv"},
        {"strNEBPort", [&](const QString& v) { s.strNEBPort(v); }, "srv"},
        {"strDesc", [&](const QString& v) { s.strDesc(v); }, "srv"},
        {"strProcessInfo", [&](const QString& v) { s.strProcessInfo(v); }, "srv"},
        {"strCallingProgram", [&](const QString& v) { s.strCallingProgram(v); }, "srv"},
        {"strUserSite", [&](const QString& v) { s.strUserSite(v); }, "srv  "},
        {"strServerUserName", [&](const QString& v) { s.strServerUserName(v); }, "srv  "},
    };
    for (const Set& c : sets) {
        c.set(QStringLiteral("srv  "));
        EXPECT_EQ(raw(QLatin1String(c.member)).toString(), QLatin1String(c.stored)) << c.member;
    }
}

TEST_F(ZOLClassTest, ServerDateAndTimeFallBackToTheLocalClock)
{
    ZOLClass& s = openSession();
    // A blank or empty server answer falls back to the fake clock as yyyyMMdd and 24-hour HHmmss,
    // so 21:05:03 gives "210503". Any other answer, blanks and all, is returned as it came.
    struct Case {
        QTime now;
        const char* answer;
        const char* date;
        const char* time;
    } cases[] = {
        {QTime(9, 5, 3), "", "20240131", "090503"},
        {QTime(21, 5, 3), "   ", "20240131", "210503"},
        {QTime(21, 5, 3), " 19991231 ", " 19991231 ", " 19991231 "},  // as it came
    };
    for (const Case& c : cases) {
        // The fake clock is the local clock for the fallback, fixed at 31 January 2024.
        zoltest::fakeClock().SetNow(QDateTime(QDate(2024, 1, 31), c.now));
        fake->SetValue(QStringLiteral("ServerDate"), QLatin1String(c.answer));
        fake->SetValue(QStringLiteral("ServerTime"), QLatin1String(c.answer));
        EXPECT_EQ(s.ServerDate(), QLatin1String(c.date)) << c.answer;
        EXPECT_EQ(s.ServerTime(), QLatin1String(c.time)) << c.answer;
    }
}

TEST_F(ZOLClassTest, SecretsAreMaskedInTraceTextsAndErrorReports)
{
    ZOLClass& s = openSession();
    // Four secret values. Together with kSid they must never appear in clear in the trace or in a
    // report.
    const QStringList secrets{QStringLiteral("SIDSECRET"), QStringLiteral("KEY1SECRET"), QStringLiteral("KEY2SECRET"),
                              QStringLiteral("PARMSSECRET")};
    s.strSessionID(secrets[0]);
    s.strKeyString1(secrets[1]);
    // Making this set fail with 5 produces the one report. Its procedure text must show the value
    // masked.
    fake->FailNext(QStringLiteral("strKeyString2"), 5);
    s.strKeyString2(secrets[2]);
    s.strSecurityParms(secrets[3]);
    // strUserSuper is not masked, even though its parameter has the same name as the masked
    // strSecurityParms parameter.
    s.strUserSuper(QStringLiteral("SUPER"));

    const QString trace = traceLog();
    // The last line is the admission call made at opening with kSid. It is masked the same way.
    for (const char* line : {"Property (Let) strSessionID : (strVal=********)",
                             "Property (Let) strKeyString1 : (strVal=********)",
                             "Property (Let) strKeyString2 : (strVal=********)",
                             "Property (Let) strSecurityParms : (strSuper=********)",
                             "Property (Let) strUserSuper : (strSuper=SUPER)",
                             "Function SetNormalProgramInstanceID : (strSessID=********)"})
        EXPECT_EQ(trace.count(QLatin1String(line)), 2) << line;  // entry and exit
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_TRUE(reports->shown[0].Procedure.contains(QStringLiteral("(strVal=********)")));
    for (const QString& secret : secrets + QStringList{kSid}) {
        EXPECT_FALSE(trace.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(reports->shown[0].Procedure.contains(secret));
    }
}

// ---- Look-ups, security and help ---------------------------------------------------------

TEST_F(ZOLClassTest, LookUpsPassTheDefaultAndShowItInTheTrace)
{
    ZOLClass& s = openSession();
    // The server's answer wins over the given default. An unknown application and module falls
    // back to the default, or to an empty string when no default is given.
    EXPECT_EQ(s.GetServerIPFromModuleName(QStringLiteral("ZPERSONNEL"), QStringLiteral("HRMAINT"), QStringLiteral("1.2.3.4")),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.GetServerPortFromModuleName(QStringLiteral("NOAPP"), QStringLiteral("NOMOD"), QStringLiteral("29999")),
              QStringLiteral("29999"));
    EXPECT_EQ(s.GetServerPortFromModuleName(QStringLiteral("NOAPP"), QStringLiteral("NOMOD")), QString());
    const QString trace = traceLog();
    EXPECT_TRUE(trace.contains(QStringLiteral(
        "->ZOLClass : Function GetServerIPFromModuleName : (strApp=ZPERSONNEL, strModule=HRMAINT, strIPDefault=<Optional>1.2.3.4)")));
    // The trace marks an optional argument with "<Optional>", and one that is absent with
    // "<Missing>".
    EXPECT_TRUE(trace.contains(QStringLiteral(
        "->ZOLClass : Function GetServerPortFromModuleName : (strApp=NOAPP, strModule=NOMOD, strPortDefault=<Optional><Missing>)")));
}

TEST_F(ZOLClassTest, SecurityYearIsCutOrPaddedToTwoCharacters)
{
    ZOLClass& s = openSession();
    // The year is cut or blank-padded to two characters: "2" becomes "2 ", "" becomes two blanks,
    // and "2024" becomes "20". Both security members send it that way.
    for (const auto& [given, sent] : {std::pair{"24", "24"}, std::pair{"2", "2 "}, std::pair{"", "  "},
                                      std::pair{"2024", "20"}}) {
        s.colModuleSecForYear(QLatin1String(given));
        s.colTaskSecForYear(QLatin1String(given));
        const QJsonObject module = callsOf(QStringLiteral("colModuleSecForYear")).last();
        const QJsonObject task = callsOf(QStringLiteral("colTaskSecForYear")).last();
        EXPECT_EQ(textArgs(module), QStringList{QLatin1String(sent)}) << given;
        EXPECT_EQ(textArgs(task), QStringList{QLatin1String(sent)}) << given;
    }
    // The trace line, with "zolclass" in lower case, shows the year as the caller gave it, before
    // the cut.
    EXPECT_TRUE(traceLog().contains(QStringLiteral("->zolclass : Property (Get) colModuleSecForYear : (Year:2024)")));
    EXPECT_EQ(s.colModuleSecForYear(QStringLiteral("24")), nullptr);  // no ProcessSecurity yet
}

TEST_F(ZOLClassTest, HelpAddRequestChecks)
{
    ZOLClass& s = openSession();
    // Each case is a call with its expected refusal text, or with the four arguments passed on.
    // Commands and manuals are trimmed and lower-cased, and key types are lower-cased. The key
    // keeps its case.
    struct Case {
        const char* command;
        const char* manual;
        const char* key;
        const char* type;
        const char* message;  // "" when it is passed on
        QStringList passed;
    } cases[] = {
        {"OPEN ", "mtus", "", "", "", {"open", "mtus", "", ""}},
        {"open", " MTUS ", "", "", "", {"open", "mtus", "", ""}},
        {"open", "", "GLRPT01", "us", "If strCommand = 'open', strManual_Video must be specified", {}},
        {"showmain", "", "GLRPT01", "", "", {"showmain", "", "GLRPT01", ""}},
        {"open", "mtus", "GlRpt01", "US", "", {"open", "mtus", "GlRpt01", "us"}},
        {"open", "mtus", "GLRPT01", "zz", "Key Type must be mt, mf, po, us, rp or rx", {}},
        {"open", "mtus", "GLRPT01", "", "If strKey_Program specified, then strKeyType_mt_mf_po_us_rp_rx needs to be specified", {}},
        {"open", "mtus", "", "mt", "If strKeyType_mt_mf_po_us_rp_rx specified, then strKey_Program needs to be specified", {}},
        {"usersec", "", "", "", "", {"usersec", "", "", ""}},
        {"close", "mtus", "", "", "strCommand must be 'open', 'showsurv', 'showmain' or 'loadhide'", {}},
    };
    // Every case starts with no box shown, and counts the calls made so far so that only its own
    // call is compared.
    for (const Case& c : cases) {
        zoltest::dialogs().shown.clear();
        const qsizetype before = callsOf(QStringLiteral("HelpAddRequest")).size();
        s.HelpAddRequest(QLatin1String(c.command), QLatin1String(c.manual), QLatin1String(c.key), QLatin1String(c.type));
        const QList<QJsonObject> calls = callsOf(QStringLiteral("HelpAddRequest"));
        // A non-empty message means the request is refused: a critical box titled "HelpAddRequest"
        // is shown, and nothing reaches the server.
        if (*c.message) {
            ASSERT_EQ(zoltest::dialogs().shown.size(), 1) << c.command;
            EXPECT_EQ(zoltest::dialogs().shown[0].prompt, QLatin1String(c.message));
            EXPECT_EQ(zoltest::dialogs().shown[0].title, QStringLiteral("HelpAddRequest"));
            EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbCritical);
            EXPECT_EQ(calls.size(), before) << c.command;  // nothing sent
        } else {
            EXPECT_TRUE(zoltest::dialogs().shown.isEmpty()) << c.command;
            ASSERT_EQ(calls.size(), before + 1) << c.command;
            EXPECT_EQ(textArgs(calls.last()), c.passed) << c.command;
        }
    }
}

TEST_F(ZOLClassTest, HelpFindKeyNormalisesTheCallersVariables)
{
    ZOLClass& s = openSession();
    // HelpFindKey writes back through the caller's variables. The manual and the type are trimmed
    // and lower-cased, and the key is only trimmed. The full key is manual.type.key, here
    // "mtus.us.GlRpt01".
    QString manual = QStringLiteral(" MTUS "), key = QStringLiteral(" GlRpt01 "), type = QStringLiteral("US "), full;
    s.HelpFindKey(manual, key, type, full);
    EXPECT_EQ(manual, QStringLiteral("mtus"));
    EXPECT_EQ(key, QStringLiteral("GlRpt01"));
    EXPECT_EQ(type, QStringLiteral("us"));
    EXPECT_EQ(full, QStringLiteral("mtus.us.GlRpt01"));

    // A key made only of blanks is refused with a box before any call is made.
    QString blank = QStringLiteral("   ");
    const qsizetype before = fake->Calls.size();
    s.HelpFindKey(manual, blank, type, full);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt, QStringLiteral("strKey_Program must be specified"));
    EXPECT_EQ(fake->Calls.size(), before);
}

TEST_F(ZOLClassTest, HelpAndUsersecTextLoseTheServerOnlyOn462)
{
    logStatusLines();
    ZOLClass& s = openSession();
    loadForm(QStringLiteral("frmMain"), true);
    // Error 5 gives an empty answer once without losing the server. The next call returns the
    // server's answer "YY".
    fake->FailNext(QStringLiteral("ProcessRequestForUSERSEC"), 5);
    EXPECT_EQ(s.ProcessRequestForUSERSEC(QStringLiteral("GLRPT01"), 1, 2), QString());
    EXPECT_EQ(s.ProcessRequestForUSERSEC(QStringLiteral("GLRPT01"), 1, 2), QStringLiteral("YY"));
    EXPECT_FALSE(s.booLostHUB());
    // A 462 from HelpAddRequestEx loses the server and closes down, like any keyed request does.
    fake->FailNext(QStringLiteral("HelpAddRequestEx"), 462);
    EXPECT_TRUE(ends([&] { s.HelpAddRequestEx(1, QStringLiteral("mtus"), QStringLiteral("k"), QStringLiteral("us")); }));
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(statusLog().contains(QStringLiteral("CLosing  err:462<errmsg>")));
}
