// The connection classes against a recording socket manager and console.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>

#include "support/ZiveVizuFakes.h"
#include "Fakes.h"
#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/CSocketVariants.h"
#include "connection/ConnectionObjects.h"
#include "connection/ReplyBounds.h"
#include "support/FakeSocketManager.h"
#include "platform/kernel/KernelApp.h"
#include "platform/controls/ZOLProgressMeter.h"
#include "shell/DevLib.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

using conntest::FakeConsole;
using modZiveVizu::forgetTrappedErrors;
using zol::FakeSocketManager;
using zol::Forms;
using zol::udtMessageHeader;

namespace {

// CR LF, the line end of the raw data and of some result lines.
const QString kCrLf = QStringLiteral("\r\n");

// Builds a reply header from command, option and status; record size and count stay empty unless
// given.
udtMessageHeader header(const QString& cmd, const QString& opt, const QString& st, const QString& recSize = {},
                        const QString& numRecs = {})
{
    udtMessageHeader h;
    h.strCmd = cmd;
    h.strOpt = opt;
    h.strStatus = st;
    h.strRecSize = recSize;
    h.strNumRecs = numRecs;
    return h;
}

// A ready reply's text: a four-digit version, read as 201, then 47 characters of server
// information, the length the ready-reply cases show being kept.
QString readyText()
{
    return QStringLiteral("0201") + QStringLiteral("ZASGL01   2.01.00       00007LOOPBACK STAND-IN ");
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the locale so numbers in result lines, such as the timing values, always use a
        // decimal point.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zoltest::fakeClock();
        // Error reports that the trap would show are recorded here instead.
        reports = &modZiveVizu::scriptErrorReports();
        // Program ends are counted here; the refusal test sees them as a thrown ProgramEnded.
        ended.install();
        DevLib::gDiagLevel = 0;
        // The fake console goes in through the seam, and the fixture keeps a raw pointer to read
        // what it records.
        auto c = std::make_unique<FakeConsole>();
        console = c.get();
        connection::consoleSeam.set(std::move(c));
        // The flags are program-wide: a test starts with every module
        // disconnected, whatever ran before it in this process.
        for (const ModuleFacts& m : ServerModules())
            SetConnected(m.id, false);
        // These program-wide flags are cleared for the same reason as the module flags.
        libMain::booCanExecute = DevLib::booReceivedReady = libMain::booResultsDone = false;
        hub = conntest::openSession();
        // Console fields 0 to 6 supply the task application, module and task, the database and
        // record, and the command and option the status-06 continuation sends.
        console->fields = {{0, "GL"}, {1, "GLMOD"}, {2, "TASK"}, {3, "DB1"}, {4, "REC1"}, {5, "03"}, {6, "01"}};
        // Each connection object gets a fresh fake manager from this factory, which is what fake()
        // casts back to.
        zol::socketManagerSeam.set([] { return zol::SocketManagerPtr(new FakeSocketManager); });
    }
    void TearDown() override
    {
        // The global connection objects and session would outlive the test otherwise; resetting
        // them releases their managers before the next test starts.
        libMain::gSocketGL01.reset();
        libMain::gSocketMM01.reset();
        libMain::gSessionClient.reset();
    }

    // Valid only for managers made by the fixture's factory or a subclass of FakeSocketManager.
    static FakeSocketManager& fake(CSocketMgr& o) { return static_cast<FakeSocketManager&>(*o.SocketMgr()); }
    // A reply delivered by the socket manager and handled.
    static void deliver(CSocketMgr& o, const udtMessageHeader& mh, const QString& text = {})
    {
        // The fake queues the reply; processing events runs the handling, so result lines,
        // acknowledgements and status lines are in place when the test looks.
        fake(o).deliver(mh, text);
        QCoreApplication::processEvents();
    }
    // The texts of the status lines, oldest first.
    static QStringList statusTexts()
    {
        // The window shows the newest line first, so prepending gives oldest first; each line is
        // cut after its first four blanks. The list is empty if the window was never loaded.
        QCoreApplication::processEvents();
        const frmStatus* w = Forms::IfLoaded<frmStatus>();
        if (!w)
            return {};
        QStringList out;
        for (const QString& l : w->txtStatus->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out.prepend(l.mid(l.indexOf(QLatin1String("    ")) + 4));
        return out;
    }
    // Drops the intake traces, leaving the lines the handling itself writes.
    static QStringList statusTextsExceptIntake()
    {
        QStringList out = statusTexts();
        out.removeIf([](const QString& l) { return l.startsWith(QLatin1String("ProcessSocketMsg cmd:")); });
        return out;
    }
    // Opened and through the handshake.
    template <class T>
    std::shared_ptr<T> connected()
    {
        // Returns an object that has seen the ready reply and the connected reply, with the
        // console's result lines cleared so a test sees only its own.
        auto o = std::make_shared<T>();
        o->server(QStringLiteral("127.0.0.1"));
        o->port(QStringLiteral("29432"));
        o->MakeConnection();
        deliver(*o, header("01", "01", "00"), readyText());
        deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));
        console->results.clear();
        return o;
    }

    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    FakeConsole* console = nullptr;
    std::shared_ptr<zol::hub::FakeHubLink> hub;
    // Counts how often the program asked to end.
    zol::EndRecorder ended;
};

}  // namespace

// ---- Connection object ----------------------------------------------------------------

TEST_F(Connection, MakeConnectionTestsServerThenPortAndOpensOnlyWithBoth)
{
    // The last case has blank server and port: blanks are not empty, so the open goes ahead and
    // the manager gets both blanks.
    struct Case {
        QString server, port;
        long error;  // 0: opens
        QString text;
    } cases[] = {
        {"", "", vb::ErrServerNotSpecified, "Server not specified."},
        {"", "29432", vb::ErrServerNotSpecified, "Server not specified."},
        {"host", "", vb::ErrPortNotSpecified, "Port not specified."},
        {" ", " ", 0, {}},  // blanks are not empty: the component gets them
    };
    for (const Case& c : cases) {
        forgetTrappedErrors();
        reports->shown.clear();
        auto o = std::make_shared<CSocketGL01>();
        o->server(c.server);
        o->port(c.port);
        o->MakeConnection();
        // A missing server is reported first even when the port is missing too; no call reaches
        // the manager and the handle stays 0.
        if (c.error) {
            ASSERT_EQ(reports->shown.size(), 1) << c.text.toStdString();
            // The trap shows the program's own numbers above the base.
            EXPECT_EQ(reports->shown[0].Number, c.error - vb::vbObjectError);
            EXPECT_TRUE(reports->shown[0].Source.startsWith(QLatin1String("CSocketMgr:MakeConnection")));
            EXPECT_TRUE(reports->shown[0].Description.endsWith(c.text)) << reports->shown[0].Description.toStdString();
            EXPECT_TRUE(fake(*o).calls.isEmpty());
            EXPECT_EQ(o->Handle(), 0);
        } else {
            EXPECT_TRUE(reports->shown.isEmpty());
            // The manager's calls are recorded with server and port after the call name, here both
            // blank.
            EXPECT_EQ(fake(*o).calls, (QStringList{"OpenConnection    ", "AddConnection 1    "}));
            EXPECT_EQ(o->Handle(), 1);
        }
    }
}

TEST_F(Connection, AFailedOpenLeavesTheHandleAndLaterSetsChangeOnlyTheStoredText)
{
    auto o = std::make_shared<CSocketGL01>();
    // The first open fails inside the manager: one report, and the handle stays 0.
    fake(*o).failNext.insert(QStringLiteral("OpenConnection"), vb::AppError(zol::sockerr::ConnectFailed, "sm", "refused"));
    o->server(QStringLiteral("h"));
    o->port(QStringLiteral("1"));
    o->MakeConnection();
    EXPECT_EQ(o->Handle(), 0);
    EXPECT_EQ(reports->shown.size(), 1);

    // The retry gets handle 7. Setting server and port afterwards changes only the stored text,
    // since the last manager call still names "h 1".
    fake(*o).nextHandle = 7;
    o->MakeConnection();
    EXPECT_EQ(o->Handle(), 7);
    o->server(QStringLiteral("other"));
    o->port(QStringLiteral("2"));
    EXPECT_EQ(o->Handle(), 7);
    EXPECT_EQ(fake(*o).calls.last(), QStringLiteral("AddConnection 7 h 1"));
    EXPECT_EQ(o->server(), QStringLiteral("other"));
}

// The open returns before the server answers; its failure comes later as
// the socket manager's report. An awaited connection shows it as the open's
// own error; the stress test's extra connections only end, however many.
TEST_F(Connection, AFailedOpenIsReportedOnAnAwaitedConnectionAndOnlyEndsAStressOne)
{
    const QString refused = QStringLiteral("Could not connect to h:1: Connection refused.");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<CSocketMgr>(qint32)> make;  // given the stress number
        qint32 number;
        long error;
        bool reported;
    } cases[] = {
        {"own GL01", [](qint32) { return std::make_shared<CSocketGL01>(); }, 0, zol::sockerr::ConnectFailed, true},
        {"HR01, no error-event handler", [](qint32) { return std::make_shared<CSocketHR01>(); }, 0,
         zol::sockerr::ConnectFailed, true},
        {"stress GL01", [](qint32 n) {
             auto o = std::make_shared<CSocketGL01>();
             o->ConnectionNumber(n);
             return o;
         }, 1, zol::sockerr::ConnectFailed, false},
        {"own GL01 closed by the server", [](qint32) { return std::make_shared<CSocketGL01>(); }, 0,
         zol::sockerr::PeerClosed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetTrappedErrors();
        reports->shown.clear();
        // Three stress connections: two refusals in a row once ended the program.
        std::vector<std::shared_ptr<CSocketMgr>> objects;
        // A stress case makes three objects numbered 1, 2 and 3, the others one object; each gets
        // its failure after MakeConnection has returned.
        for (qint32 i = 0; i < (c.number > 0 ? 3 : 1); ++i) {
            auto o = c.make(c.number + i);
            o->server(QStringLiteral("h"));
            o->port(QStringLiteral("1"));
            o->MakeConnection();
            EXPECT_FALSE(o->ConnectionEnded());
            fake(*o).deliverError(qint32(c.error), refused);
            objects.push_back(o);
        }
        QCoreApplication::processEvents();
        // Nothing ends the program, however many refusals came in.
        EXPECT_EQ(ended.calls, 0);
        // Every object is marked ended and keeps the report's text, whether or not the error was
        // shown.
        for (const auto& o : objects) {
            EXPECT_TRUE(o->ConnectionEnded());
            EXPECT_EQ(o->ConnectionEndText(), refused);
        }
        // Only a connect failure on an awaited connection is shown, as an error of MakeConnection;
        // a stress connection or a close by the server only ends the connection.
        if (c.reported) {
            ASSERT_EQ(reports->shown.size(), 1);
            EXPECT_EQ(reports->shown[0].Number, c.error - vb::vbObjectError);
            EXPECT_TRUE(reports->shown[0].Description.endsWith(refused)) << reports->shown[0].Description.toStdString();
            EXPECT_TRUE(reports->shown[0].Procedure.contains(QLatin1String("Function MakeConnection")));
        } else {
            EXPECT_TRUE(reports->shown.isEmpty());
        }
    }
}

TEST_F(Connection, NewObjectHasItsOwnSocketManagerAndZeroedStressFields)
{
    // Each object gets its own manager, and asking twice gives the same one.
    auto a = std::make_shared<CSocketGL01>();
    auto b = std::make_shared<CSocketGL01>();
    ASSERT_NE(a->SocketMgr(), nullptr);
    EXPECT_EQ(a->SocketMgr(), a->SocketMgr());
    EXPECT_NE(a->SocketMgr(), b->SocketMgr());
    a->SocketMgr()->Database(QStringLiteral("X"));
    EXPECT_EQ(a->SocketMgr()->Database(), QStringLiteral("X"));
    EXPECT_EQ(a->ConnectionNumber(), 0);
    EXPECT_FALSE(a->ReceivedReady());
    EXPECT_FALSE(a->ProcessingCMD());
    EXPECT_EQ(a->ConnectTimeStart(), 0);

    // An error report of the component changes nothing.
    fake(*a).deliverError(zol::sockerr::PeerClosed, QStringLiteral("closed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(console->results.isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- Intake -------------------------------------------------------------------------------

TEST_F(Connection, AReplyForTheBusyObjectIsDroppedUnacknowledgedWhileOthersAreHandledNested)
{
    // Two connected objects; the console's callback fires on the first result line of gl's reply.
    auto gl = connected<CSocketGL01>();
    auto mm = connected<CSocketMM01>();
    const int glDone = fake(*gl).commandsDone;
    const int mmDone = fake(*mm).commandsDone;
    const int linesBefore = int(statusTexts().size());
    bool nested = false;
    // While gl's reply is being handled, a second reply for gl arrives and is dropped
    // unacknowledged and untraced, while mm's reply is handled at once, so its line falls between
    // gl's two lines.
    console->onResult = [&](const QString&) {
        if (nested)
            return;
        nested = true;
        gl->mSockets_ProcessCmd(header("03", "01", "03"), QStringLiteral("dropped"));
        mm->mSockets_ProcessCmd(header("03", "01", "03"), QStringLiteral("other object"));
    };
    deliver(*gl, header("03", "01", "00"), QStringLiteral("first"));

    EXPECT_EQ(console->results, (QStringList{"Server Status: 00", "Server Status: 03 ->other object<",
                                             "Server Response: first"}));
    // One acknowledgement each: gl's first reply and mm's reply; the dropped reply adds none.
    EXPECT_EQ(fake(*gl).commandsDone, glDone + 1);
    EXPECT_EQ(fake(*mm).commandsDone, mmDone + 1);
    const QStringList lines = statusTexts().mid(linesBefore);
    // Only two intake traces, since the dropped reply leaves none.
    EXPECT_EQ(lines, (QStringList{"ProcessSocketMsg cmd:03<opt>01<st>00<info>first",
                                  "ProcessSocketMsg cmd:03<opt>01<st>03<info>other object"}));
}

TEST_F(Connection, DroppingTheObjectWhileItHandlesAReplyLetsTheHandlingFinish)
{
    // Counts acknowledgements outside the manager, which ends with the object.
    struct CountingManager : FakeSocketManager {
        int* acks = nullptr;
        void CommandDone(bool done) override
        {
            ++*acks;
            FakeSocketManager::CommandDone(done);
        }
    };
    int acks = 0;
    zol::socketManagerSeam.set([&] {
        auto* m = new CountingManager;
        m->acks = &acks;
        return zol::SocketManagerPtr(m);
    });
    libMain::gSocketGL01 = connected<CSocketGL01>();
    const std::weak_ptr<CSocketGL01> object = libMain::gSocketGL01;
    const int before = acks;
    // The first result line drops the only owner of the object while its reply is still being
    // handled.
    console->onResult = [](const QString&) { libMain::gSocketGL01.reset(); };
    fake(*libMain::gSocketGL01).deliver(header("03", "01", "00"), QStringLiteral("text"));
    QCoreApplication::processEvents();
    // Both result lines are still written and the reply is acknowledged once; afterwards the
    // object is gone.
    EXPECT_EQ(console->results.size(), 2);
    EXPECT_EQ(acks, before + 1);
    EXPECT_TRUE(object.expired());
}

// ---- Handshake ------------------------------------------------------------------------------

TEST_F(Connection, ReadyReplyStoresVersionAndInformation)
{
    // The version is the first four characters read as a number, shown without leading zeros and
    // "0" when they are not digits. The information is the rest, at most 47 characters: "AB12"
    // plus 50 x gives "0" and 47 x.
    struct Case {
        QString text, version, info;
    } cases[] = {
        {"0201" + QString(47, 'i'), "201", QString(47, 'i')},
        {"0201abcdef", "201", "abcdef"},
        {"AB12" + QString(50, 'x'), "0", QString(47, 'x')},
        {"", "0", ""},
    };
    for (const Case& c : cases) {
        auto o = std::make_shared<CSocketGL01>();
        // No open is needed: the ready reply alone stores these program-wide values.
        deliver(*o, header("01", "01", "00"), c.text);
        EXPECT_EQ(DevLib::SERVER_VERSION, c.version) << c.text.toStdString();
        EXPECT_EQ(DevLib::SERVER_INFO, c.info) << c.text.toStdString();
    }
}

TEST_F(Connection, ReadyReplySendsTheSessionValidationOnItsOwnConnection)
{
    auto o = std::make_shared<CSocketGL01>();
    o->server(QStringLiteral("h"));
    o->port(QStringLiteral("1"));
    fake(*o).nextHandle = 42;
    o->MakeConnection();
    // These are set on the manager before the reply; the validation does not touch them.
    o->SocketMgr()->Database(QStringLiteral("earlier"));
    o->SocketMgr()->RecSize(QStringLiteral("0009"));
    deliver(*o, header("01", "01", "00"), readyText());

    ASSERT_EQ(fake(*o).sent.size(), 1);
    const auto& s = fake(*o).sent[0];
    // The validation goes out on the object's own handle, 42.
    EXPECT_EQ(s.handle, QStringLiteral("42"));
    EXPECT_EQ(s.header.Task_App, QStringLiteral("GL"));
    EXPECT_EQ(s.header.Task_Module, QStringLiteral("GLMOD"));
    EXPECT_EQ(s.header.Task_Task, QStringLiteral("TASK"));
    EXPECT_EQ(s.header.cmd, QStringLiteral("01"));
    EXPECT_EQ(s.header.OptionIn, QStringLiteral("01"));
    EXPECT_EQ(s.header.status, QStringLiteral("00"));
    EXPECT_EQ(s.header.Encrypt, QStringLiteral("N"));
    // Not set for the validation: they keep what was there.
    EXPECT_EQ(s.header.Database, QStringLiteral("earlier"));
    EXPECT_EQ(s.header.RecSize, QStringLiteral("0009"));
    // The client information record of the session id and "servertest",
    // built after the task fields were set.
    EXPECT_EQ(s.header.Message.size(), 500);
    EXPECT_EQ(s.header.Message.left(100), (conntest::kSid + "servertest").leftJustified(100));
    // After the first 100 characters come the session values, the server's address and port, the
    // last 8 characters of the manager's information, and then the task fields.
    EXPECT_EQ(s.header.Message.mid(100).trimmed(),
              QStringLiteral("07SRVUSERUSER01123240001ZOLServerTestZOL Server Test127.0.0.129432") +
                  fake(*o).ManagerInfo().right(8) + QStringLiteral("GLGLMODTASK"));

    // One result line: the status, the fake clock's time as hhmmss, then the reply's text.
    EXPECT_EQ(console->results, (QStringList{"Server Status01 time>090507<>" + readyText()}));
}

TEST_F(Connection, WithoutASessionObjectTheValidationStillGoesOutWithTheFieldsItHas)
{
    // Without a session object the validation still goes out and the connected reply still raises
    // booCanExecute, but no keys are handed to the manager.
    libMain::gSessionClient.reset();
    auto o = std::make_shared<CSocketGL01>();
    deliver(*o, header("01", "01", "00"), readyText());
    ASSERT_EQ(fake(*o).sent.size(), 1);
    EXPECT_EQ(fake(*o).sent[0].header.cmd, QStringLiteral("01"));
    deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));
    EXPECT_FALSE(fake(*o).calls.contains(QStringLiteral("SetKeys")));
    EXPECT_TRUE(libMain::booCanExecute);
}

TEST_F(Connection, QuietRuleHidesSplashAndStatusLinesButNothingElse)
{
    // A GL connect count of "5" is quiet; "0", a text that is not a number and a failed read all
    // show the splash and the status lines.
    struct Case {
        QString glConnects;
        bool fails;
        bool quiet;
    } cases[] = {{"0", false, false}, {"5", false, true}, {"abc", false, false}, {"", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glConnects.toStdString());
        console->glConnects = c.glConnects;
        console->glConnectsFails = c.fails;
        console->results.clear();
        statusTexts();  // lines still pending reach the window before it is cleared
        if (frmStatus* w = Forms::IfLoaded<frmStatus>())
            w->txtStatus->clear();
        // The flags are cleared so each case starts a fresh handshake.
        DevLib::booReceivedReady = libMain::booGL01Connected = libMain::booCanExecute = false;

        auto o = std::make_shared<CSocketGL01>();
        deliver(*o, header("01", "01", "00"), readyText());
        frmSplash* splash = Forms::IfLoaded<frmSplash>();
        if (c.quiet) {
            EXPECT_EQ(splash, nullptr);
        } else {
            ASSERT_NE(splash, nullptr);
            EXPECT_EQ(splash->lblCaption->text(), QStringLiteral("Validating Session with Server"));
            // While the validation is out, the splash reads "Validating Session with Server" with
            // its meter at 70.
            EXPECT_EQ(splash->ZOLProgressMeter1->Value(), 70);
        }
        deliver(*o, header("01", "01", "01"), QStringLiteral("Connected to GL01"));
        EXPECT_EQ(Forms::IfLoaded<frmSplash>(), nullptr);  // closed at the end, or never shown

        EXPECT_EQ(statusTextsExceptIntake(),
                  c.quiet ? QStringList{} : (QStringList{"Ready Received from Server", "Connected to GL01"}));
        // The same in both modes.
        EXPECT_EQ(fake(*o).sent.size(), 1);
        EXPECT_EQ(console->results.size(), 1);
        EXPECT_TRUE(console->results[0].startsWith(QLatin1String("Server Status01 time>")));
        EXPECT_EQ(fake(*o).key1, QStringLiteral("key-one"));
        EXPECT_EQ(fake(*o).endSentinel, QStringLiteral("<<E>>"));
        EXPECT_TRUE(DevLib::booReceivedReady && libMain::booGL01Connected && libMain::booCanExecute);
    }
}

TEST_F(Connection, ConnectedReplyHandsOverKeysAndSentinelsThenRaisesTheFlagsInOrder)
{
    auto o = std::make_shared<CSocketGL01>();
    o->server(QStringLiteral("h"));
    o->port(QStringLiteral("1"));
    fake(*o).nextHandle = 5;
    o->MakeConnection();
    QStringList seen;
    // Records the flags at the moment the stress window is called.
    console->onStress = [&] {
        seen << QStringLiteral("GL01 %1 ready %2 member %3 execute %4")
                    .arg(int(libMain::booGL01Connected))
                    .arg(int(DevLib::booReceivedReady))
                    .arg(int(o->ReceivedReady()))
                    .arg(int(libMain::booCanExecute));
    };
    deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));

    // After the open and add calls come the keys, then the sentinels for handle 5, then the
    // acknowledgement.
    EXPECT_EQ(fake(*o).calls.mid(2), (QStringList{"SetKeys", "SetSentinels 5", "CommandDone True"}));
    EXPECT_EQ(fake(*o).key1, QStringLiteral("key-one"));
    EXPECT_EQ(fake(*o).key2, QStringLiteral("key-two"));
    EXPECT_EQ(fake(*o).beginSentinel, QStringLiteral("<<B>>"));
    EXPECT_EQ(fake(*o).endSentinel, QStringLiteral("<<E>>"));
    EXPECT_EQ(console->stressCalls, QStringList{"ConnectSucceed 0"});
    // The stress window sees the GL01 flag, the global ready flag and the object's ready flag
    // raised, but not booCanExecute, which is raised only after the call.
    EXPECT_EQ(seen, QStringList{"GL01 1 ready 1 member 1 execute 0"});
    EXPECT_TRUE(libMain::booCanExecute);
    EXPECT_FALSE(libMain::booMF01Connected);
    // The connected reply writes no result line.
    EXPECT_TRUE(console->results.isEmpty());
}

TEST_F(Connection, RefusalShowsTheTextThenEndsTheProgramAtOnce)
{
    // Both refusal statuses show the server's text in an OK-only box, log it to the status window,
    // and end the program by throwing ProgramEnded before the reply is acknowledged.
    for (const char* st : {"02", "03"}) {
        auto o = std::make_shared<CSocketGL01>();
        auto& dialogs = zoltest::dialogs();
        dialogs.shown.clear();
        EXPECT_THROW(o->mSockets_ProcessCmd(header("01", "01", st), QStringLiteral("Session not recognised")),
                     zol::ProgramEnded);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].prompt, QStringLiteral("Session not recognised"));
        EXPECT_EQ(dialogs.shown[0].buttons, zol::vbOKOnly);
        EXPECT_EQ(statusTexts().last(), QStringLiteral("Session not recognised"));
        EXPECT_TRUE(fake(*o).calls.isEmpty());  // not even acknowledged
    }
    // Two ends, one for each status.
    EXPECT_EQ(ended.calls, 2);
}

TEST_F(Connection, DispatchByCommandOptionAndStatus)
{
    // An empty command breaks the two-character assertion but is otherwise ignored. "1"/"1"/"0"
    // compares as numbers and is handled as the ready reply. Command 02 calls the stress window
    // with connection number 0. Command 03, and an unknown command with status 03, write results
    // and set booResultsDone.
    struct Case {
        QString cmd, opt, st;
        bool assertionHolds;
        int sends;            // validation sent
        int results;          // result lines
        bool done;            // booResultsDone
        QStringList stress;   // stress window calls
    } cases[] = {
        {"01", "02", "00", true, 0, 0, false, {}},
        {"01", "01", "04", true, 0, 0, false, {}},
        {"01", "xx", "00", true, 0, 0, false, {}},
        {"xx", "01", "00", true, 0, 0, false, {}},
        {"", "01", "00", false, 0, 0, false, {}},
        {"1", "1", "0", false, 1, 1, false, {}},  // handled as the ready reply
        {"02", "01", "00", true, 0, 0, false, {"RequestProcessed 0"}},
        {"03", "01", "00", true, 0, 2, true, {}},
        {"99", "01", "03", true, 0, 1, true, {}},
    };
    // Assertion failures are collected instead of stopping the run, and are cleared for each case.
    auto& assertions = zol::KernelApp().Assertions;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.cmd + "/" + c.opt + "/" + c.st).toStdString());
        console->results.clear();
        console->stressCalls.clear();
        assertions.ClearFailures();
        libMain::booResultsDone = false;
        auto o = std::make_shared<CSocketGL01>();
        // Set first so the test can see whether the stress window's step clears it.
        o->ProcessingCMD(true);
        deliver(*o, header(c.cmd, c.opt, c.st), QStringLiteral("info"));

        EXPECT_EQ(statusTexts().filter(QStringLiteral("ProcessSocketMsg")).last(),
                  "ProcessSocketMsg cmd:" + c.cmd + "<opt>" + c.opt + "<st>" + c.st + "<info>info");
        EXPECT_EQ(assertions.Failures().isEmpty(), c.assertionHolds);
        if (!c.assertionHolds) {
            EXPECT_EQ(assertions.Failures()[0].message, QStringLiteral("Len(MH.strCmd) = 2"));
            EXPECT_EQ(assertions.Failures()[0].source, QStringLiteral("ZOLServerTest.modSocketRoutines.ProcessSocketMsg"));
        }
        EXPECT_EQ(fake(*o).sent.size(), c.sends);
        EXPECT_EQ(console->results.size(), c.results);
        EXPECT_EQ(console->stressCalls, c.stress);
        // The flag stays set unless the stress window ran, which clears it.
        EXPECT_EQ(o->ProcessingCMD(), c.stress.isEmpty());
        // Every reply is acknowledged exactly once, whatever it held.
        EXPECT_EQ(fake(*o).commandsDone, 1);
        EXPECT_EQ(libMain::booResultsDone, c.done);
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, AFailingStressWindowIsDroppedAndTheReplyStillAcknowledged)
{
    auto o = std::make_shared<CSocketGL01>();
    // 1001 is outside the range the stress window accepts (see the detached-console test), so the
    // window's call fails.
    o->ConnectionNumber(1001);
    o->ProcessingCMD(true);
    deliver(*o, header("02", "02", "00"), QStringLiteral("Processed"));
    EXPECT_FALSE(o->ProcessingCMD());  // the next step ran
    deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));
    EXPECT_TRUE(libMain::booCanExecute);
    // Both replies were acknowledged and no error was shown, so the failure was dropped.
    EXPECT_EQ(fake(*o).commandsDone, 2);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, StressConnectionWritesItsTimingLinesBeforeTheOthers)
{
    auto& clock = zoltest::fakeClock();
    auto o = std::make_shared<CSocketGL01>();
    o->ConnectionNumber(3);
    // The start is stored in milliseconds; the clock's time is 32707 seconds.
    o->ConnectTimeStart(clock.Timer() * 1000 - 250);  // 09:05:07 less a quarter second
    console->glConnects = QStringLiteral("5");
    deliver(*o, header("01", "01", "00"), readyText());
    clock.advanceMs(100);
    deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));

    // The first timing line comes before the status line and the second after the connected reply.
    // Both show the start in seconds, 32707 - 0.25 = 32706.75, and the time taken: 0.25 s, then
    // 0.25 + 0.1 = 0.35 s.
    EXPECT_EQ(console->results, (QStringList{"ConnectGL01X idx>3< 1st resp time>0032706.7500<dif>00000.2500",
                                             "Server Status01 time>090507<>" + readyText(),
                                             "ConnectGL01X idx>3< 2nd resp time>0032706.7500<dif>00000.3500"}));
    // The stored times are milliseconds after the start.
    EXPECT_NEAR(o->ConnectTimeResponded(), 250, 1e-6);
    EXPECT_NEAR(o->ConnectTimeEnd(), 350, 1e-6);
    EXPECT_TRUE(o->ReceivedReady());
    EXPECT_EQ(console->stressCalls, QStringList{"ConnectSucceed 3"});
}

// ---- Result lines -----------------------------------------------------------------------------

TEST_F(Connection, StatusTable)
{
    // Status "1" is handled like "01". 01 clears booResultsDone and enables raw-data saving, 04
    // disables it, and 05, 07 and any text that is not a handled number write nothing and leave
    // both flags.
    struct Case {
        QString st;
        QStringList lines;
        int done;        // booResultsDone afterwards: 1, 0, or -1 unchanged
        int saveRaw;     // "Save raw data to file": 1, 0, or -1 unchanged
    } cases[] = {
        {"00", {"Server Status: 00", "Server Response: txt"}, 1, -1},
        {"01", {"Server Status: 01 - start retrieving data\r\n"}, 0, 1},
        {"1", {"Server Status: 1 - start retrieving data\r\n"}, 0, 1},
        {"03", {"Server Status: 03 ->txt<"}, 1, -1},
        {"04", {"Server Status: 04 - error: txt"}, 1, 0},
        {"05", {}, -1, -1},
        {"07", {}, -1, -1},
        {"-1", {}, -1, -1},
        {"ab", {}, -1, -1},  // bad input from the server: nothing, and no trap
        {"", {}, -1, -1},
        {"06", {"Server Status: 06 - txt"}, 1, -1},
    };
    auto o = connected<CSocketGL01>();
    // Each case runs once with the flags cleared and once with them set, so an "unchanged" entry
    // is seen to keep either value.
    for (const bool before : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.st.toStdString());
            console->results.clear();
            libMain::booResultsDone = before;
            console->saveRawEnabled = before;
            const int done = fake(*o).commandsDone;
            deliver(*o, header("03", "01", c.st), QStringLiteral("txt"));
            EXPECT_EQ(console->results, c.lines);
            EXPECT_EQ(libMain::booResultsDone, c.done < 0 ? before : c.done == 1);
            EXPECT_EQ(console->saveRawEnabled, c.saveRaw < 0 ? before : c.saveRaw == 1);
            // Every status, handled or not, is acknowledged once.
            EXPECT_EQ(fake(*o).commandsDone, done + 1);
        }
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, DataReplyRecordsByLinesToOutput)
{
    const QString text = QStringLiteral("AAAAAAAAAABBBBBBBBBBCCCCCCCCCC");
    const QString head = QStringLiteral("Server Status: 02 - retrieving data, Record Size: 10, Num of Rec: 3");
    const QString r1 = "Server Response 1>AAAAAAAAAA<", r2 = "Server Response 2>BBBBBBBBBB<",
                  r3 = "Server Response 3>CCCCCCCCCC<";
    // Lines to Output is console field 11. Empty, blank or 0 lists all; 2 and 2.5 list two; -1
    // lists none. A text that is not a whole number, or one too large, lists all and writes a
    // warning status line.
    struct Case {
        QString limit;
        QStringList lines;
        bool warned;
    } cases[] = {
        {"", {head, r1, r2, r3}, false},   {"   ", {head, r1, r2, r3}, false}, {"0", {head, r1, r2, r3}, false},
        {"2", {head, r1, r2}, false},      {"2.5", {head, r1, r2}, false},     {"-1", {head}, false},
        {"x1", {head, r1, r2, r3}, true},  {"99999999999", {head, r1, r2, r3}, true},
    };
    auto o = connected<CSocketGL01>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit.toStdString());
        console->fields[11] = c.limit;
        console->results.clear();
        console->raw = QStringLiteral(" ");
        // A header of record size 10 and count 3 over 30 characters.
        deliver(*o, header("03", "01", "02", "10", "3"), text);
        EXPECT_EQ(console->results, c.lines);
        // The raw data gets every record after what it already held, whatever the limit.
        EXPECT_EQ(console->raw, " \r\nAAAAAAAAAA\r\nBBBBBBBBBB\r\nCCCCCCCCCC");
        EXPECT_EQ(statusTexts().last() == "Lines to Output >" + c.limit + "< is not a whole number: every record is listed",
                  c.warned);
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, DataReplyRecordsCutBySizeAndCount)
{
    // First case traced: size 10, count 4 and 25 characters give two full records, "bbbbb" cut
    // short by the end of the text, and an empty fourth. Sizes of 0 or below give empty records;
    // an empty or non-number count gives none; counts round halves to even (2.5 to 2, 3.5 to 4);
    // leading digits are read ("3abc" is 3, "2x" is 2) and "x" is 0.
    struct Case {
        QString size, count, text;
        QStringList records;
    } cases[] = {
        {"10", "4", QString(20, 'a') + "bbbbb", {"aaaaaaaaaa", "aaaaaaaaaa", "bbbbb", ""}},
        {"0", "2", "abc", {"", ""}},
        {"-5", "2", "abc", {"", ""}},       // a negative size counts as 0
        {"2", "abc", "abcd", {}},
        {"2", "", "abcd", {}},
        {"2", "2.5", "abcdef", {"ab", "cd"}},  // halves to even
        {"2", "3.5", "abcdefgh", {"ab", "cd", "ef", "gh"}},
        {"x", "1", "abcd", {""}},
        {"3abc", "2x", "abcdef", {"abc", "def"}},
    };
    auto o = connected<CSocketGL01>();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.size + "/" + c.count).toStdString());
        console->results.clear();
        console->raw.clear();
        deliver(*o, header("03", "01", "02", c.size, c.count), c.text);
        QStringList lines;
        QString raw;
        for (int i = 0; i < c.records.size(); ++i) {
            lines << QStringLiteral("Server Response %1>%2<").arg(i + 1).arg(c.records[i]);
            raw += "\r\n" + c.records[i];
        }
        // The first result line is the status header and is skipped.
        EXPECT_EQ(console->results.mid(1), lines);
        EXPECT_EQ(console->raw, raw);
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, DataReplyListsAtMostAThousandRecordsPastTheEndOfItsText)
{
    auto o = connected<CSocketGL01>();
    // 30 characters at size 10 give 3 records, and 1000 more past the end are listed empty, 1003
    // in all; the status line counts the rest: 999999999999 - 1003 = 999999998996.
    deliver(*o, header("03", "01", "02", "10", "999999999999"), QString(30, 'r'));
    EXPECT_EQ(console->results.size(), 1 + 1003);
    EXPECT_EQ(console->results.last(), QStringLiteral("Server Response 1003><"));
    EXPECT_EQ(console->raw.count(QLatin1String("\r\n")), 1003);
    EXPECT_EQ(statusTexts().last(),
              QStringLiteral("Data reply of 999999999999 records: 999999998996 past the end of its text were not listed"));

    // A count the text and the margin cover is listed whole, with no line.
    console->results.clear();
    // At size 0 and count 1000 the text gives no record, but the margin of 1000 covers the whole
    // count.
    deliver(*o, header("03", "01", "02", "0", "1000"), QString());
    EXPECT_EQ(console->results.size(), 1 + 1000);
    EXPECT_TRUE(statusTexts().last().startsWith(QLatin1String("ProcessSocketMsg")));
}

TEST_F(Connection, OneDataReplyListsRecordsUpToItsBoundsAndCountsTheRestInOneLine)
{
    // The count-bound case's last line shows that the count bound is 50000.
    const qint64 most = connection::bounds::MaxRecordsPerReply;
    const qint64 mostChars = connection::bounds::MaxRecordCharsPerReply;
    const qint64 bigSize = 1000;
    const auto leftOut = [&](qint64 n, qint64 of) {
        return QStringLiteral("Records left out: %1 of %2 (a reply lists at most %3 records, %4 characters in all)")
            .arg(n)
            .arg(of)
            .arg(most)
            .arg(mostChars);
    };
    // Listing stops at the count bound or where the next record would pass the character bound, so
    // 1000-character records stop at mostChars / 1000. A count far beyond its text lists up to the
    // count bound and counts the rest as left out; Lines to Output limits only the shown lines,
    // not the raw data.
    struct Case {
        const char* name;
        qint64 size, count, textLength;
        QString limit;
        qint64 listed, shown;
        QString last;  // the last result line
    } cases[] = {
        {"at the count bound", 1, most, most, "", most, most, "Server Response 50000>r<"},
        {"one over the count bound", 1, most + 1, most + 1, "", most, most, leftOut(1, most + 1)},
        {"at the character bound",
         bigSize,
         mostChars / bigSize,
         mostChars,
         "",
         mostChars / bigSize,
         mostChars / bigSize,
         {}},
        {"one over the character bound", bigSize, mostChars / bigSize + 1, mostChars + bigSize, "", mostChars / bigSize,
         mostChars / bigSize, leftOut(1, mostChars / bigSize + 1)},
        {"a count far beyond its text", 1, 999999999, 8000000, "", most, most, leftOut(999999999 - most, 999999999)},
        {"the same with Lines to Output", 1, 999999999, 8000000, "2", most, 2, leftOut(999999999 - most, 999999999)},
    };
    auto o = connected<CSocketGL01>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console->fields[11] = c.limit;
        console->results.clear();
        console->raw.clear();
        deliver(*o, header("03", "01", "02", QString::number(c.size), QString::number(c.count)),
                QString(c.textLength, QLatin1Char('r')));
        // When records are left out, the results get one more line and the raw data gets that same
        // line.
        const bool cut = c.listed < c.count;
        EXPECT_EQ(console->results.size(), 1 + c.shown + (cut ? 1 : 0));
        // The raw data holds the listed records and, when some were left
        // out, the same line that counts them.
        const QString rawLine = cut ? kCrLf + console->results.last() : QString();
        EXPECT_EQ(console->raw.count(kCrLf), c.listed + (cut ? 1 : 0));
        // For the count bound: 50000 records of size 1, each with CR LF plus 1 character, make
        // 150000 characters.
        EXPECT_EQ(console->raw.size(), c.listed * (2 + c.size) + rawLine.size());
        EXPECT_TRUE(console->raw.endsWith(rawLine.isEmpty() ? kCrLf + QString(c.size, QLatin1Char('r')) : rawLine));
        if (!c.last.isEmpty())
            EXPECT_EQ(console->results.last(), c.last);
        else
            EXPECT_EQ(console->results.last(),
                      QStringLiteral("Server Response %1>%2<").arg(c.listed).arg(QString(bigSize, 'r')));
    }
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Connection, Status06ContinuesOnItsOwnConnectionInTheUntilDoneMode)
{
    struct Case {
        bool untilDone;
        int show06;
        bool line;
        bool sends;
    } cases[] = {{true, 0, false, true}, {true, 1, true, true}, {false, 0, true, false}, {false, 1, true, false}};
    auto o = connected<CSocketGL01>();
    // The continuation copies these values from the manager.
    o->SocketMgr()->RecSize(QStringLiteral("0100"));
    o->SocketMgr()->NumRecs(QStringLiteral("00000005"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.untilDone * 10 + c.show06);
        console->untilDone = c.untilDone;
        console->show06 = c.show06;
        console->results.clear();
        libMain::booResultsDone = false;
        const qsizetype sentBefore = fake(*o).sent.size();
        // In until-done mode the continuation goes out, and the line appears only when 06's are
        // shown; otherwise the line always appears and nothing is sent. booResultsDone is set
        // either way.
        deliver(*o, header("03", "01", "06"), QStringLiteral("part 1"));
        EXPECT_EQ(console->results, c.line ? QStringList{"Server Status: 06 - part 1"} : QStringList{});
        EXPECT_TRUE(libMain::booResultsDone);
        ASSERT_EQ(fake(*o).sent.size(), sentBefore + (c.sends ? 1 : 0));
        if (!c.sends)
            continue;
        const auto& s = fake(*o).sent.last();
        EXPECT_EQ(s.handle, QString::number(o->Handle()));
        // The console's task fields, then status 06, then "Y" in the encryption field.
        EXPECT_EQ(s.header.toFields().mid(0, 9),
                  (QStringList{"GL", "GLMOD", "TASK", "DB1", "REC1", "03", "01", "06", "Y"}));
        EXPECT_EQ(s.header.Message, QStringLiteral("Continue"));
        EXPECT_EQ(s.header.RecSize, QStringLiteral("0100"));
        EXPECT_EQ(s.header.NumRecs, QStringLiteral("00000005"));
    }
}

// ---- Plain copies ---------------------------------------------------------------------------

namespace {
template <class T>
std::shared_ptr<CSocketMgr> makeAs()
{
    // Returns the class as its base, fitting the factory type of the case tables.
    return std::make_shared<T>();
}
}  // namespace

TEST_F(Connection, PlainCopiesDifferOnlyByTheirRow)
{
    // The validation head adds "servertest" on GL01 only. FA01 ends both status-00 lines with CR
    // LF, GL01 ends the status-01 line with it, and only GL01 calls the stress window.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<CSocketMgr>()> make;
        bool* flag;
        QString head;          // text at the head of the validation
        bool status00CrLf;
        bool status01CrLf;
        bool stress;
    } cases[] = {
        {"GL01", makeAs<CSocketGL01>, &libMain::booGL01Connected, conntest::kSid + "servertest", false, true, true},
        {"MF01", makeAs<CSocketMF01>, &libMain::booMF01Connected, conntest::kSid, false, false, false},
        {"MM01", makeAs<CSocketMM01>, &libMain::booMM01Connected, conntest::kSid, false, false, false},
        {"FA01", makeAs<CSocketFA01>, &libMain::booFA01Connected, conntest::kSid, true, false, false},
        {"CMDC", makeAs<CSocketCMDC>, &libMain::booCMDCConnected, conntest::kSid, false, false, false},
        {"AR01", makeAs<CSocketAR01>, &libMain::booAR01Connected, conntest::kSid, false, false, false},
    };
    // Every connected flag is cleared before each case, so the check after the connected reply
    // shows only the class's own flag raised.
    bool* const flags[] = {&libMain::booGL01Connected, &libMain::booMF01Connected, &libMain::booMM01Connected,
                           &libMain::booFA01Connected, &libMain::booCMDCConnected, &libMain::booAR01Connected};
    console->glConnects = QStringLiteral("5");  // no splash
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool* f : flags)
            *f = false;
        console->results.clear();
        console->stressCalls.clear();
        auto o = c.make();
        EXPECT_STREQ(o->Flavour().module, c.name);
        o->server(QStringLiteral("h"));
        o->port(QStringLiteral("1"));
        o->MakeConnection();
        deliver(*o, header("01", "01", "00"), readyText());
        ASSERT_EQ(fake(*o).sent.size(), 1);
        EXPECT_EQ(fake(*o).sent[0].header.Message.left(100), c.head.leftJustified(100));
        deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));
        for (bool* f : flags)
            EXPECT_EQ(*f, f == c.flag);
        EXPECT_TRUE(libMain::booCanExecute && DevLib::booReceivedReady);
        EXPECT_EQ(console->stressCalls, c.stress ? QStringList{"ConnectSucceed 0"} : QStringList{});
        EXPECT_EQ(console->results.size(), 1);  // only "Server Status01 time>": no stress lines

        const QString end00 = c.status00CrLf ? kCrLf : QString();
        const QString end01 = c.status01CrLf ? kCrLf : QString();
        console->results.clear();
        deliver(*o, header("10", "01", "00"), QStringLiteral("t"));
        deliver(*o, header("10", "01", "01"), QStringLiteral("t"));
        EXPECT_EQ(console->results, (QStringList{"Server Status: 00" + end00, "Server Response: t" + end00,
                                                 "Server Status: 01 - start retrieving data" + end01}));

        // Command 02: the stress window on GL01, result lines on the copies.
        console->results.clear();
        libMain::booResultsDone = false;
        // Command 02 on GL01 goes to the stress window and leaves booResultsDone clear; the copies
        // write two result lines and set it.
        deliver(*o, header("02", "01", "00"), QStringLiteral("Processed"));
        EXPECT_EQ(console->results.size(), c.stress ? 0 : 2);
        EXPECT_EQ(libMain::booResultsDone, !c.stress);

        // The status-06 continuation goes out on the object's own connection.
        console->untilDone = true;
        deliver(*o, header("10", "01", "06"), QStringLiteral("more"));
        console->untilDone = false;
        ASSERT_EQ(fake(*o).sent.size(), 2);
        // Handle 1 is the handle the fake gave the open.
        EXPECT_EQ(fake(*o).sent[1].handle, QStringLiteral("1"));
        EXPECT_EQ(fake(*o).sent[1].header.Encrypt, QStringLiteral("Y"));
        EXPECT_EQ(fake(*o).sent[1].header.Message, QStringLiteral("Continue"));
    }
}

// ---- Every class of the family, side by side ------------------------------------------------

TEST_F(Connection, EveryClassDiffersOnlyByItsRow)
{
    // Resend sends the continuation; ShowOnly writes the status line only; Ignore does neither and
    // leaves booResultsDone clear.
    enum Handling06 { Resend, ShowOnly, Ignore };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<CSocketMgr>()> make;
        bool* flag;
        QString head;           // head of the validation; null: none is sent
        bool readyOnReady;      // booReceivedReady already on the ready reply
        QString end00Status, end00Response, end01;
        bool stress;
        Handling06 on06;
        bool atCaret;           // records inserted at the raw-data box's caret
        int recordLength;       // of a record of size 0005
        const char* source;     // of traces and traps
        const char* connectSource;
    };
    ZOLClass& session = *libMain::gSessionClient;
    // HR01's validation head adds the user's district number and the server user name.
    const QString user = session.strUserDiNo() + session.strServerUserName();
    ASSERT_FALSE(user.isEmpty());
    const QString crlf = kCrLf, none;
    const Case cases[] = {
        {"GL01", makeAs<CSocketGL01>, &libMain::booGL01Connected, conntest::kSid + "servertest", false, none, none,
         crlf, true, Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"SY01", makeAs<CSocketSY01>, &libMain::booSY01Connected, QString(), true, crlf, crlf, none, false, Resend,
         false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"HR01", makeAs<CSocketHR01>, &libMain::booHR01Connected, conntest::kSid + "servertest" + user, false, none,
         none, none, false, Ignore, true, 4, "CSocketMgrHR", "CSocketMgr:MakeConnection"},
        {"FA01", makeAs<CSocketFA01>, &libMain::booFA01Connected, conntest::kSid, false, crlf, crlf, none, false,
         Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"MM01", makeAs<CSocketMM01>, &libMain::booMM01Connected, conntest::kSid, false, none, none, none, false,
         Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"JS01", makeAs<CSocketJS01>, &libMain::booJS01Connected, conntest::kSid + "servertest", false, crlf, none,
         none, false, ShowOnly, false, 5, "CSocketMgrJS", "CSocketMgrJS01:MakeConnection"},
        {"AR01", makeAs<CSocketAR01>, &libMain::booAR01Connected, conntest::kSid, false, none, none, none, false,
         Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"CMDC", makeAs<CSocketCMDC>, &libMain::booCMDCConnected, conntest::kSid, false, none, none, none, false,
         Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
        {"MF01", makeAs<CSocketMF01>, &libMain::booMF01Connected, conntest::kSid, false, none, none, none, false,
         Resend, false, 5, "CSocketMgr", "CSocketMgr:MakeConnection"},
    };
    // One row per server module, so a module added without a row fails here.
    ASSERT_EQ(std::size(cases), ServerModules().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ModuleFacts& m : ServerModules())
            SetConnected(m.id, false);
        DevLib::booReceivedReady = libMain::booCanExecute = false;
        console->glConnects = QStringLiteral("5");  // no splash
        console->results.clear();
        console->stressCalls.clear();
        console->raw = QStringLiteral(" ");
        console->caretInserts = 0;

        // Errors 3000/3001: the class's own trace source and error source.
        forgetTrappedErrors();
        reports->shown.clear();
        // An object with neither server nor port set: its report carries the class's trace source
        // at the head of Module and its connect source at the head of Source.
        auto unset = c.make();
        unset->MakeConnection();
        ASSERT_EQ(reports->shown.size(), 1);
        EXPECT_TRUE(reports->shown[0].Module.startsWith(QLatin1String(c.source) + kCrLf))
            << reports->shown[0].Module.toStdString();
        EXPECT_TRUE(reports->shown[0].Source.startsWith(QLatin1String(c.connectSource)))
            << reports->shown[0].Source.toStdString();
        forgetTrappedErrors();
        reports->shown.clear();

        auto o = c.make();
        EXPECT_STREQ(o->Flavour().module, c.name);
        o->server(QStringLiteral("h"));
        o->port(QStringLiteral("1"));
        o->MakeConnection();
        deliver(*o, header("01", "01", "00"), readyText());
        // SY01 raises the ready flag on the ready reply and sends no validation; the others wait
        // for the connected reply.
        EXPECT_EQ(DevLib::booReceivedReady, c.readyOnReady);
        if (c.head.isNull()) {
            EXPECT_TRUE(fake(*o).sent.isEmpty());
        } else {
            ASSERT_EQ(fake(*o).sent.size(), 1);
            EXPECT_EQ(fake(*o).sent[0].header.Message.size(), 500);
            EXPECT_EQ(fake(*o).sent[0].header.Message.left(c.head.size()), c.head);
            EXPECT_EQ(fake(*o).sent[0].header.Encrypt, QStringLiteral("N"));
        }
        const qsizetype sentAfterHandshake = fake(*o).sent.size();
        deliver(*o, header("01", "01", "01"), QStringLiteral("Connected"));
        for (const ModuleFacts& m : ServerModules())
            EXPECT_EQ(m.Connected(), m.module == std::string(c.name)) << m.module;
        EXPECT_TRUE(*c.flag && libMain::booCanExecute && DevLib::booReceivedReady);
        EXPECT_EQ(console->stressCalls, c.stress ? QStringList{"ConnectSucceed 0"} : QStringList{});
        EXPECT_EQ(console->results.size(), 1);  // only "Server Status01 time>"

        console->results.clear();
        deliver(*o, header("10", "01", "00"), QStringLiteral("t"));
        deliver(*o, header("10", "01", "01"), QStringLiteral("t"));
        EXPECT_EQ(console->results, (QStringList{"Server Status: 00" + c.end00Status, "Server Response: t" + c.end00Response,
                                                 "Server Status: 01 - start retrieving data" + c.end01}));
        EXPECT_FALSE(libMain::booResultsDone);

        // Command 02: the stress window on GL01, result lines elsewhere.
        console->results.clear();
        deliver(*o, header("02", "01", "00"), QStringLiteral("Processed"));
        EXPECT_EQ(console->results.size(), c.stress ? 0 : 2);
        EXPECT_EQ(libMain::booResultsDone, !c.stress);

        // Records: cut by size (HR01 one short) and put into the raw data.
        console->results.clear();
        // Two records of size 5: HR01 cuts each to 4 characters and inserts them at the raw-data
        // box's caret, while the other classes insert nothing at the caret.
        deliver(*o, header("10", "01", "02", "0005", "0002"), QStringLiteral("AAAAABBBBB"));
        const QString a = QStringLiteral("AAAAA").left(c.recordLength), b = QStringLiteral("BBBBB").left(c.recordLength);
        EXPECT_EQ(console->results.mid(1), (QStringList{"Server Response 1>" + a + "<", "Server Response 2>" + b + "<"}));
        EXPECT_EQ(console->raw, " " + crlf + a + crlf + b);
        EXPECT_EQ(console->caretInserts, c.atCaret ? 2 : 0);

        // Status 06 in "send 06 until no more" with "Show 06's" unticked.
        console->untilDone = true;
        console->results.clear();
        libMain::booResultsDone = false;
        deliver(*o, header("10", "01", "06"), QStringLiteral("more"));
        console->untilDone = false;
        EXPECT_EQ(libMain::booResultsDone, c.on06 != Ignore);
        EXPECT_EQ(console->results, c.on06 == ShowOnly ? QStringList{"Server Status: 06 - more"} : QStringList{});
        ASSERT_EQ(fake(*o).sent.size(), sentAfterHandshake + (c.on06 == Resend ? 1 : 0));
        if (c.on06 == Resend) {
            EXPECT_EQ(fake(*o).sent.last().handle, QStringLiteral("1"));
            EXPECT_EQ(fake(*o).sent.last().header.Message, QStringLiteral("Continue"));
        }
        EXPECT_TRUE(reports->shown.isEmpty());
    }
}

// HR01 cuts each record one character short of its size; the server's
// record layout may count a separator. A size of 1 gives empty records.
TEST_F(Connection, HR01RecordsAreOneCharacterShortOfTheRecordSize)
{
    auto o = std::make_shared<CSocketHR01>();
    o->server(QStringLiteral("h"));
    o->port(QStringLiteral("1"));
    o->MakeConnection();
    // Size 10 gives records of 9 characters. A limit of 2 lists two but still puts all three in
    // the raw data, size 1 gives empty records, and count 0 writes only the status line.
    struct Case {
        const char* size;
        const char* count;
        const char* limit;
        QString text;
        QStringList lines;
        QString raw;
    } cases[] = {
        {"0010", "3", "", QString(10, 'A') + QString(10, 'B') + QString(10, 'C'),
         {"Server Response 1>" + QString(9, 'A') + "<", "Server Response 2>" + QString(9, 'B') + "<",
          "Server Response 3>" + QString(9, 'C') + "<"},
         "\r\n" + QString(9, 'A') + "\r\n" + QString(9, 'B') + "\r\n" + QString(9, 'C')},
        {"0010", "3", "2", QString(10, 'A') + QString(10, 'B') + QString(10, 'C'),
         {"Server Response 1>" + QString(9, 'A') + "<", "Server Response 2>" + QString(9, 'B') + "<"},
         "\r\n" + QString(9, 'A') + "\r\n" + QString(9, 'B') + "\r\n" + QString(9, 'C')},
        {"0001", "2", "", "XY", {"Server Response 1><", "Server Response 2><"}, "\r\n\r\n"},
        {"0005", "0", "", "AAAAA", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + std::string(" ") + c.count + " " + c.limit);
        console->fields[11] = QString::fromLatin1(c.limit);
        console->results.clear();
        console->raw.clear();
        deliver(*o, header("10", "01", "02", c.size, c.count), c.text);
        // The status header line is written even for a count of 0.
        ASSERT_FALSE(console->results.isEmpty());
        EXPECT_EQ(console->results.mid(1), c.lines);
        EXPECT_EQ(console->raw, c.raw);
    }
}

// ---- A console without a stress window -------------------------------------------------

TEST_F(Connection, DetachedConsoleChecksTheStressConnectionNumber)
{
    // With the seam set empty, console() gives a link without a stress window that still checks
    // the connection number: -1 and 1001 throw, while 0 and 1000 are accepted.
    zol::ReplacedSeam detached(connection::consoleSeam, nullptr);
    connection::ConsoleLink& c = connection::console();
    for (long bad : {-1L, 1001L}) {
        EXPECT_THROW(c.ConnectSucceed(bad), vb::AppError);
        EXPECT_THROW(c.RequestProcessed(bad), vb::AppError);
    }
    EXPECT_NO_THROW(c.RequestProcessed(1000));
    EXPECT_NO_THROW(c.ConnectSucceed(0));
}
