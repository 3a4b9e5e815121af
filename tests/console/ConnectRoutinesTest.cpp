// The console's connection routines, the handshake wait and the sending
// rules of Execute, against a socket manager that plays the server.

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimer>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "CommandWorkSupport.h"
#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/ConsoleLink.h"
#include "console/Connections.h"
#include "runtime/AppInfo.h"
#include "support/FakeHub.h"
#include "platform/kernel/KernelApp.h"
#include "session/ZOLClass.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "support/Session.h"
#include "support/TestEnv.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

using worktest::HandshakeSocketManager;
using worktest::statusTexts;

namespace {

const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

class ConnectRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        clock = &zoltest::fakeClock();
        reports = &modZiveVizu::scriptErrorReports();
        ended.install();
        DevLib::gDiagLevel = 0;
        hub = zol::hub::FakeHubLink::Install();
        zoltest::openSession(kSid);
        HandshakeSocketManager::install();
    }
    void TearDown() override
    {
        for (const ModuleFacts* w : modules())
            w->release();
        libMain::gSessionClient.reset();
    }

    static QList<const ModuleFacts*> modules()
    {
        QList<const ModuleFacts*> out;
        for (const char* m : {"GL01", "SY01", "HR01", "FA01", "MM01", "MF01", "AR01", "CMDC", "JS01"})
            out.append(FactsOf(QString::fromLatin1(m)));
        return out;
    }
    static QStringList connectLines()
    {
        QStringList lines = statusTexts();
        lines.removeIf([](const QString& l) { return !l.startsWith(QLatin1String("Connectto")); });
        return lines;
    }
    QList<zol::DialogRecord>& boxes() { return zoltest::dialogs().shown; }

    zol::FakeClock* clock = nullptr;
    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    zol::EndRecorder ended;
    std::shared_ptr<zol::hub::FakeHubLink> hub;
};

}  // namespace

TEST_F(ConnectRoutines, EachRoutineOpensItsModulesObjectAndReturnsAfterTheHandshake)
{
    using Routine = void (*)(QString&, QString&);
    struct Case {
        const char* module;
        Routine routine;
        bool* connected;
        const char* line;  // the status line after the wait, "" for none
    } cases[] = {
        {"GL01", console::ConnectToGL01, &libMain::booGL01Connected, ""},
        {"SY01", console::ConnectToSY01, &libMain::booSY01Connected, ""},
        {"HR01", console::ConnectToHR01, &libMain::booHR01Connected, ""},
        {"JS01", console::ConnectToJS01, &libMain::booJS01Connected, ""},
        {"FA01", console::ConnectToFA01, &libMain::booFA01Connected, "ConnecttoFa01  booreceivedready=True"},
        {"MM01", console::ConnectToMM01, &libMain::booMM01Connected, "ConnecttoMM01  booreceivedready=True"},
        {"MF01", console::ConnectToMF01, &libMain::booMF01Connected, "ConnecttoMF01  booreceivedready=True"},
        {"AR01", console::ConnectToAR01, &libMain::booAR01Connected, "ConnecttoAR01  booreceivedready=True"},
        {"CMDC", console::ConnectToCMDC, &libMain::booCMDCConnected, "ConnecttoCMDC  booreceivedready=True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const ModuleFacts& work = *FactsOf(QString::fromLatin1(c.module));
        if (auto* w = zol::Forms::IfLoaded<frmStatus>())
            w->cmdClear_Click();
        QString port = QStringLiteral("29432"), server = QStringLiteral("127.0.0.1");
        c.routine(port, server);

        const std::shared_ptr<CSocketMgr> o = work.object();
        ASSERT_TRUE(o);
        EXPECT_EQ(o->Flavour().module, std::string(c.module));
        auto& sockets = static_cast<HandshakeSocketManager&>(*o->SocketMgr());
        EXPECT_EQ(sockets.calls.first(), QStringLiteral("OpenConnection 127.0.0.1 29432"));
        EXPECT_TRUE(*c.connected && DevLib::booReceivedReady && libMain::booCanExecute);
        EXPECT_EQ(connectLines(), *c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList{});
        EXPECT_EQ(port, QStringLiteral("29432"));
        EXPECT_EQ(server, QStringLiteral("127.0.0.1"));
    }
    // A matching version: no box at all; nothing ended.
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_EQ(ended.calls, 0);
}

TEST_F(ConnectRoutines, ANewConnectReplacesTheObjectWithoutClosingTheOldConnection)
{
    QString port = QStringLiteral("29432"), server = QStringLiteral("127.0.0.1");
    console::ConnectToGL01(port, server);
    HandshakeSocketManager* first = HandshakeSocketManager::script().made.value(0);
    const std::shared_ptr<CSocketMgr> before = FactsOf(QStringLiteral("GL01"))->object();
    console::ConnectToGL01(port, server);
    EXPECT_NE(FactsOf(QStringLiteral("GL01"))->object(), before);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->calls.join(QLatin1Char('|')).contains(QLatin1String("CloseConnection")));
}

TEST_F(ConnectRoutines, HandshakeTimeOutShowsItsBoxThenEndsWithoutCloseDown)
{
    HandshakeSocketManager::script().silent = true;
    // Starts at whole, half and uneven fractions of a second: the rounded
    // start puts the end between 29.5 and 30.5 seconds after the open.
    for (int offsetMs : {0, 250, 499, 500, 501, 999}) {
        SCOPED_TRACE(offsetMs);
        clock->advanceMs(1000 - clock->MonotonicMs() % 1000 + offsetMs);
        qint64 shownAtMs = -1;
        zoltest::dialogs().SetWhileOpen([&] { shownAtMs = clock->MonotonicMs(); });
        const int before = ended.calls;
        QString port = QStringLiteral("29432"), server = QStringLiteral("127.0.0.1");
        EXPECT_THROW(console::ConnectToMM01(port, server), zol::ProgramEnded);
        EXPECT_EQ(ended.calls, before + 1);
        const qint64 waited = shownAtMs - HandshakeSocketManager::script().openedAtMs;
        EXPECT_GT(waited, 29500 - 20);
        EXPECT_LE(waited, 30500 + 20);
    }
    ASSERT_FALSE(boxes().isEmpty());
    const zol::DialogRecord& box = boxes().last();
    EXPECT_EQ(box.prompt, QStringLiteral("Server Timed Out -  Shutting Down..."));
    EXPECT_EQ(box.title, QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(box.buttons, zol::vbOKOnly);
    // Neither close-down nor the routine's later steps ran.
    EXPECT_FALSE(modZOLEXERequired::gClosingDown);
    EXPECT_TRUE(connectLines().isEmpty());
    EXPECT_FALSE(libMain::booMM01Connected);
}

// Events run inside the waits for a server: the handshake wait, and SY01's
// wait for its connected reply after its ready reply. Ten seconds in, a
// handler's statement fails and its report is read; the reading, 80 seconds
// in all, neither counts against the server nor gives it a fresh 30
// seconds: the wait ends 30 seconds plus the 80 seconds of reading after
// the open (from a start rounded to the second, for the handshake). Either
// a message box is read after the report, or one is opened from inside the
// report, as a handler that the report's own event loop runs would open it:
// nested in the report, it adds nothing to the time spent answering, nor
// takes the report's time before it off.
TEST_F(ConnectRoutines, TheHandshakesThirtySecondsRunOutsideTheReportsAndBoxesReadMeanwhile)
{
    struct SlowReader : modZiveVizu::ScriptedErrorReports {
        bool boxInside = false;
        modZiveVizu::TrapAnswer ShowError() override
        {
            zol::FakeClock& clock = zoltest::fakeClock();
            if (!boxInside) {
                clock.advanceMs(40000);
            } else {
                clock.advanceMs(20000);
                zoltest::dialogs().SetWhileOpen([&] { clock.advanceMs(40000); });
                zol::MsgBox(QStringLiteral("A box opened while the report is read, read for 40 seconds"));
                clock.advanceMs(20000);
            }
            return ScriptedErrorReports::ShowError();
        }
    };
    struct Case {
        const char* name;
        void (*routine)(QString&, QString&);
        bool sy01;       // the ready reply comes, the connected reply never; the wait ends quietly
        bool boxInside;  // the box is opened inside the report, not after it
    } cases[] = {
        {"MM01's handshake, a report then a box", console::ConnectToMM01, false, false},
        {"SY01's wait for its connected reply, a report then a box", console::ConnectToSY01, true, false},
        {"MM01's handshake, a box inside a report", console::ConnectToMM01, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<SlowReader>();
        SlowReader& reader = *owned;
        reader.boxInside = c.boxInside;
        modZiveVizu::errorReportsSeam.set(std::move(owned));
        // Each case's error is a first one, not a repeat of the one before.
        modZiveVizu::forgetTrappedErrors();
        boxes().clear();
        const bool sy01 = c.sy01;
        HandshakeSocketManager::script().onOpen = [sy01](HandshakeSocketManager& m) {
            if (sy01)
                m.deliver(worktest::reply("01", "01", "00"),
                          m.script().version + QStringLiteral("ZASSY01   2.01.00       00007LOOPBACK STAND-IN "));
            return false;
        };

        bool trapped = false, boxedAfter = false;
        QTimer events;
        QObject::connect(&events, &QTimer::timeout, [&] {
            const qint64 opened = HandshakeSocketManager::script().openedAtMs;
            if (opened < 0)
                return;
            if (!trapped && clock->MonotonicMs() - opened >= 10000) {
                trapped = true;
                modZiveVizu::Traced t(QStringLiteral("ConnectRoutinesTest"), QStringLiteral("Sub events_Timer"));
                t.step(10, [] { vb::Raise(vb::ErrSubscript); });
            } else if (!c.boxInside && trapped && !boxedAfter && clock->MonotonicMs() - opened >= 60000) {
                boxedAfter = true;
                zoltest::dialogs().SetWhileOpen([&] { clock->advanceMs(40000); });
                zol::MsgBox(QStringLiteral("A box read for 40 seconds"));
            }
        });
        events.start(0);
        // The events count from this case's open, not the one before.
        HandshakeSocketManager::script().openedAtMs = -1;
        const int endsBefore = ended.calls;
        QString port = QStringLiteral("29424"), server = QStringLiteral("127.0.0.1");
        bool endedProgram = false;
        try {
            c.routine(port, server);
        } catch (const zol::ProgramEnded&) {
            endedProgram = true;
        }
        // Nothing moves the clock once the wait has ended.
        const qint64 waited = clock->MonotonicMs() - HandshakeSocketManager::script().openedAtMs - 80000;
        events.stop();

        EXPECT_GT(waited, 29500 - 20);
        EXPECT_LE(waited, 30500 + 20);
        EXPECT_EQ(reader.shown.size(), 1);
        ASSERT_EQ(boxes().size(), sy01 ? 1 : 2);
        EXPECT_TRUE(boxes()[0].prompt.endsWith(QLatin1String("read for 40 seconds")))
            << boxes()[0].prompt.toStdString();
        if (sy01) {
            // SY01 is left unconnected, and the program goes on.
            EXPECT_FALSE(endedProgram);
            EXPECT_EQ(ended.calls, endsBefore);
            EXPECT_FALSE(libMain::booSY01Connected);
        } else {
            EXPECT_TRUE(endedProgram);
            EXPECT_EQ(ended.calls, endsBefore + 1);
            EXPECT_EQ(boxes()[1].prompt, QStringLiteral("Server Timed Out -  Shutting Down..."));
        }
    }
}

TEST_F(ConnectRoutines, AConnectionThatEndsBeforeItsHandshakeIsReportedOnceAndTheRoutineLeaves)
{
    // The server is down, or ends the connection before the handshake is
    // through: the end is reported as the open's error, and the user reads
    // the error dialog for 40 seconds before "&Continue". Nothing can answer
    // after that, so the routine leaves then: no time-out box, no end, the
    // module not connected, whether the wait awaits the connected reply
    // (GL01) or the ready reply and then the connected one (SY01).
    struct SlowReader : modZiveVizu::ScriptedErrorReports {
        modZiveVizu::TrapAnswer ShowError() override
        {
            zoltest::fakeClock().advanceMs(40000);
            return ScriptedErrorReports::ShowError();
        }
    };
    struct Case {
        const char* name;
        void (*routine)(QString&, QString&);
        bool* connected;
        bool readyFirst;  // the ready reply comes before the end
    };
    const Case cases[] = {
        {"GL01 refused", console::ConnectToGL01, &libMain::booGL01Connected, false},
        {"SY01 refused", console::ConnectToSY01, &libMain::booSY01Connected, false},
        {"SY01 ended after its ready reply", console::ConnectToSY01, &libMain::booSY01Connected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<SlowReader>();
        SlowReader& reader = *owned;
        modZiveVizu::errorReportsSeam.set(std::move(owned));
        // Each case is a first error, not a repeat of the one before.
        modZiveVizu::forgetTrappedErrors();
        zoltest::dialogs().shown.clear();
        const bool readyFirst = c.readyFirst;
        HandshakeSocketManager::script().onOpen = [readyFirst](HandshakeSocketManager& m) {
            if (readyFirst)
                m.deliver(worktest::reply("01", "01", "00"),
                          m.script().version + QStringLiteral("ZASSY01   2.01.00       00007LOOPBACK STAND-IN "));
            m.deliverError(zol::sockerr::ConnectFailed, QStringLiteral("Connection refused."));
            return false;
        };
        const qint64 before = clock->MonotonicMs();
        QString port = QStringLiteral("29432"), server = QStringLiteral("127.0.0.1");
        EXPECT_NO_THROW(c.routine(port, server));

        ASSERT_EQ(reader.shown.size(), 1);
        EXPECT_TRUE(reader.shown[0].Description.endsWith(QLatin1String("Connection refused.")));
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(ended.calls, 0);
        EXPECT_FALSE(*c.connected);
        // The routine left once the answer was given, not at a limit.
        EXPECT_LT(clock->MonotonicMs() - before, 40000 + 5000);
    }
}

// An open that fails (the session gave no server or no port, or the socket
// manager refused the open, as it does when descriptors run short) is
// reported once by its own trap. No reply can come: every routine leaves at
// once, with no wait, no time-out box and no end, the module not connected.
TEST_F(ConnectRoutines, AnOpenThatFailsIsReportedOnceAndEveryRoutineLeavesAtOnce)
{
    struct Failure {
        const char* name;
        const char* port;
        const char* server;
        bool refused;  // by the socket manager
        const char* description;
    } failures[] = {
        {"no server", "29432", "", false, "Server not specified."},
        {"no port", "", "127.0.0.1", false, "Port not specified."},
        {"descriptors short", "29432", "127.0.0.1", true, "no descriptor to spare."},
    };
    for (const ModuleFacts* module : modules()) {
        for (const Failure& f : failures) {
            SCOPED_TRACE(module->Module().toStdString() + ", " + f.name);
            modZiveVizu::forgetTrappedErrors();
            reports->shown.clear();
            HandshakeSocketManager::script().onOpen = [&](HandshakeSocketManager&) {
                if (f.refused)
                    vb::Raise(
                        zol::sockerr::NoDescriptors, QStringLiteral("ZOLSocketManager.OpenConnection"),
                        QStringLiteral("Could not open a connection to 127.0.0.1:29432: no descriptor to spare."));
                return true;
            };
            DevLib::booReceivedReady = true;
            const qint64 startMs = clock->MonotonicMs();
            QString port = QString::fromLatin1(f.port), server = QString::fromLatin1(f.server);
            bool opened = true;
            EXPECT_NO_THROW(opened = console::ConnectTo(*module, port, server));

            EXPECT_FALSE(opened);
            EXPECT_LT(clock->MonotonicMs() - startMs, 1000);
            ASSERT_EQ(reports->shown.size(), 1);
            EXPECT_TRUE(reports->shown[0].Description.endsWith(QLatin1String(f.description)))
                << reports->shown[0].Description.toStdString();
            EXPECT_TRUE(reports->shown[0].Procedure.startsWith(QLatin1String("Function MakeConnection")))
                << reports->shown[0].Procedure.toStdString();
            if (!f.refused) {
                EXPECT_TRUE(reports->shown[0].Source.startsWith(QLatin1String(module->connectErrorSource)))
                    << reports->shown[0].Source.toStdString();
            }
            EXPECT_FALSE(module->Connected());
            EXPECT_FALSE(DevLib::booReceivedReady);
            // Nothing after the open ran: neither the status line nor the
            // version check.
            EXPECT_TRUE(connectLines().isEmpty());
        }
    }
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(ended.calls, 0);
    EXPECT_FALSE(modZOLEXERequired::gClosingDown);
}

TEST_F(ConnectRoutines, VersionMismatchShowsBothBoxesThenClosesDown)
{
    HandshakeSocketManager::script().version = QStringLiteral("0301");
    QString port = QStringLiteral("29424"), server = QStringLiteral("127.0.0.1");
    // Close-down unloads the status window: its lines are read while the
    // second box is open.
    QStringList linesAtSecondBox;
    zoltest::dialogs().SetWhileOpen([&] {
        zoltest::dialogs().SetWhileOpen([&] { linesAtSecondBox = connectLines(); });
    });
    EXPECT_THROW(console::ConnectToMM01(port, server), zol::ProgramEnded);
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Version mismatch"));
    EXPECT_EQ(boxes()[0].prompt,
              QStringLiteral("Client vs Server version mismatch.  Client Version: 2.1  Server: 301"));
    EXPECT_EQ(boxes()[1].prompt, QStringLiteral("ERROR: Server Version mismatch - Exiting!"));
    EXPECT_EQ(boxes()[1].title, QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(boxes()[1].buttons, zol::vbCritical | zol::vbOKOnly);
    // The status line comes before the check; then the orderly end.
    EXPECT_EQ(linesAtSecondBox, QStringList{QStringLiteral("ConnecttoMM01  booreceivedready=True")});
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
}

// ---- Sending --------------------------------------------------------------------------

TEST_F(ConnectRoutines, ModeByModuleDecidesTheStatusesSentAndTheWait)
{
    using console::CommandMode;
    const QString field = QStringLiteral("07");
    const QStringList sequence{"01", "02", "03"};
    for (const ModuleFacts* w : modules()) {
        SCOPED_TRACE(w->module);
        const bool all = QStringList{"GL01", "SY01", "FA01"}.contains(w->Module());
        struct Expect {
            CommandMode mode;
            QStringList statuses;
            bool wait;
        } rows[] = {
            {CommandMode::Wait, {field}, true},
            {CommandMode::DontWait, {field}, false},
            {CommandMode::Ignore, all ? sequence : QStringList{field}, !all},
            {CommandMode::Single06, all ? QStringList{"06"} : QStringList{field}, true},
            {CommandMode::UntilDone, all ? QStringList{"06"} : QStringList{field}, true},
        };
        for (const Expect& e : rows) {
            const console::SendPlan plan = console::PlanSends(*w, e.mode, field);
            EXPECT_EQ(plan.statuses, e.statuses) << int(e.mode);
            EXPECT_EQ(plan.wait, e.wait) << int(e.mode);
        }
    }
}

TEST_F(ConnectRoutines, OneSendSetsTheHeaderMembersOfItsModule)
{
    console::CommandFields fields;
    for (int i = 0; i < 11; ++i)
        fields.field[i] = QStringLiteral("f%1").arg(i);
    fields.message = QStringLiteral(" msg ");
    struct Case {
        const char* module;
        const char* encrypt;
    } cases[] = {{"GL01", "Y"}, {"SY01", "Y"}, {"FA01", "Y"}, {"HR01", "N"}, {"MM01", "N"},
                 {"MF01", "N"}, {"AR01", "N"}, {"CMDC", "N"}, {"JS01", "N"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const ModuleFacts& w = *FactsOf(QString::fromLatin1(c.module));
        const std::shared_ptr<CSocketMgr> o = w.create();
        auto& sockets = static_cast<HandshakeSocketManager&>(*o->SocketMgr());
        o->Handle(42);
        // What an earlier send left stays where JS01 sets nothing.
        sockets.Database(QStringLiteral("old"));
        sockets.RecSize(QStringLiteral("old"));
        sockets.NumRecs(QStringLiteral("old"));
        console::SendCommand(w, *o, fields, QStringLiteral("05"));
        ASSERT_EQ(sockets.sent.size(), 1);
        EXPECT_EQ(sockets.sent[0].handle, QStringLiteral("42"));
        const zol::CommandHeader& h = sockets.sent[0].header;
        const bool js = w.Module() == QLatin1String("JS01");
        EXPECT_EQ(QStringList({h.Task_App, h.Task_Module, h.Task_Task, h.Database, h.RecName, h.cmd, h.OptionIn,
                               h.status, h.Encrypt, h.Message, h.RecSize, h.NumRecs}),
                  QStringList({"f0", "f1", "f2", js ? "old" : "f3", "f4", "f5", "f6", "05", c.encrypt, " msg ",
                               js ? "old" : "f9", js ? "old" : "f10"}));
        w.release();
    }
}

TEST_F(ConnectRoutines, OptionClicksMarkTheReplyDone)
{
    for (auto click : {console::optDontWait_Click, console::optIgnore_Click, console::optSingle06_Click,
                       console::opt06UntilDone_Click}) {
        libMain::booResultsDone = false;
        click();
        EXPECT_TRUE(libMain::booResultsDone);
    }
}
