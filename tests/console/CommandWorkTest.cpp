// Connect, disconnect and Execute in the console window, against the
// in-process session server and a socket manager that plays the server.

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QApplication>
#include <QtTest/QTest>

#include "support/SeamFakes.h"
#include "CommandWorkSupport.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "connection/ReplyBounds.h"
#include "console/ConsoleTestSupport.h"
#include "console/Connections.h"
#include "console/ModuleTable.h"
#include "shell/DevLib.h"

using namespace consoletest;
using worktest::HandshakeSocketManager;
using worktest::statusTexts;

namespace {

// The modules in the order of the server list. select adds 1 to a module's position here, so the
// list's first entry is none of these.
const QStringList kModules{"GL01", "SY01", "HR01", "FA01", "MM01", "JS01", "AR01", "CMDC", "MF01"};

QString statusMessage(const frmMain& w)
{
    // Panel 1 of the status bar holds the "<module> connected", "disconnected" or "Not Connected"
    // text that the tests compare.
    return w.sbrMain->Panels().Item(1).Text();
}

class CommandWork : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The fake clock lets the tests measure the pauses of Connect Twice and the time-out wait
        // without real waiting.
        clock = &zoltest::fakeClock();
        // Installed before any click, so every socket manager the console makes is a
        // HandshakeSocketManager, and the script starts empty with its count at 0.
        HandshakeSocketManager::install();
        DevLib::gDiagLevel = 0;
    }
    void TearDown() override
    {
        // Each module's facts release their object whether or not the test connected them, and the
        // SY01 extra set is emptied, so nothing stays open for the next test.
        for (const QString& m : kModules)
            FactsOf(m)->release();
        libMain::gSocketSY01X.Erase();
        ConsoleTest::TearDown();
    }
    // No server in the look-up table: every look-up answers its default.
    QJsonObject hubConfig() const override
    {
        QJsonObject c = zol::hub::DemoConfig();
        // Setting noServers after the base SetUp has run would be too late; CommandWorkNoServers
        // sets it first.
        if (noServers)
            c.remove(QStringLiteral("servers"));
        return c;
    }

    frmMain& started() { return start(); }
    void select(frmMain& w, const QString& module) { w.zdlServer->SetSelectedIndex(kModules.indexOf(module) + 1); }
    // The calls to the session server from `from` on, as "member" or, for a
    // keyed request, "member CMD".
    QStringList hubMembers(int from) const
    {
        QStringList out;
        // Starts at from, so a test can take hub->Calls.size() before a click and see only the
        // calls that click made.
        for (int i = from; i < hub->Calls.size(); ++i) {
            const QJsonObject& c = hub->Calls[i];
            QString m = c.value(QStringLiteral("member")).toString();
            const QByteArray args = QJsonDocument(c.value(QStringLiteral("args")).toArray()).toJson(QJsonDocument::Compact);
            // Only MessageToNEB calls whose compact JSON arguments mention ProcessSecurity get the
            // suffix; other MessageToNEB calls stay bare.
            if (m == QLatin1String("MessageToNEB") && args.contains("ProcessSecurity"))
                m += QStringLiteral(" ProcessSecurity");
            out << m;
        }
        return out;
    }
    static QStringList connectLines()
    {
        QStringList lines = statusTexts();
        // Keeps only the lines the module connect routines write, which begin with "Connectto".
        lines.removeIf([](const QString& l) { return !l.startsWith(QLatin1String("Connectto")); });
        return lines;
    }
    static void clearStatus()
    {
        // Does nothing when the status window was never loaded, since there is then nothing to
        // clear.
        if (auto* s = zol::Forms::IfLoaded<frmStatus>())
            s->cmdClear_Click();
    }
    static HandshakeSocketManager& sockets(const QString& module)
    {
        // The cast holds because install made every manager a HandshakeSocketManager; the module
        // must be connected, or object() has no socket manager to give.
        return static_cast<HandshakeSocketManager&>(*FactsOf(module)->object()->SocketMgr());
    }

    bool noServers = false;
    zol::FakeClock* clock = nullptr;
};

class CommandWorkNoServers : public CommandWork {
protected:
    void SetUp() override
    {
        // Set ahead of CommandWork::SetUp so the set-up chain already sees it when it asks
        // hubConfig for the configuration.
        noServers = true;
        CommandWork::SetUp();
    }
};

}  // namespace

// ---- Connect --------------------------------------------------------------------------

TEST_F(CommandWorkNoServers, EachModuleLooksUpItsServerOpensAndShowsItselfConnected)
{
    // "Port" from the command line stands in for the default port of GL01,
    // SY01 and HR01 only.
    const QString command = QStringLiteral("SID=") + kSid + QStringLiteral(",Port=12345");
    // The command line is given to both the application and the kernel's parser, so the session
    // identifier and the port come from the same text.
    zol::App::SetCommand(command);
    zol::KernelApp().CommandLine.Init({}, command, 0);
    frmMain& w = started();
    // With Connect Twice off, each click opens one connection, so calls.first() below is this
    // module's only open.
    w.cbConnectTwice->setChecked(false);

    // security marks the modules whose connect first calls ProcessSecurity, and lines are the
    // "Connectto" status lines each connect writes; GL01, SY01, HR01 and JS01 write none.
    struct Case {
        const char* module;
        const char* port;
        bool security;
        QStringList lines;
    } cases[] = {
        {"GL01", "12345", false, {}},
        {"SY01", "12345", false, {}},
        {"HR01", "12345", false, {}},
        {"FA01", "29422", true, {"ConnecttoFa01  booreceivedready=True", "ConnecttoFa01 passed #1"}},
        {"MM01", "29424", true, {"ConnecttoMM01  booreceivedready=True", "ConnecttoMM01 passed #1"}},
        {"JS01", "29428", true, {}},
        {"AR01", "29433", true,
         {"ConnecttoAR01 passed  port>29433<server>127.0.0.1", "ConnecttoAR01  booreceivedready=True"}},
        {"CMDC", "29420", true,
         {"ConnecttoCMDC passed #1 port>29420<server>127.0.0.1", "ConnecttoCMDC  booreceivedready=True"}},
        {"MF01", "29412", true,
         {"ConnecttoMF01 passed   port>29412<server>127.0.0.1", "ConnecttoMF01  booreceivedready=True"}},
    };
    for (const Case& c : cases) {
        const QString module = QString::fromLatin1(c.module);
        SCOPED_TRACE(c.module);
        select(w, module);
        clearStatus();
        // Taken before the click, so only this click's hub calls are compared.
        const int firstCall = hub->Calls.size();

        w.Command1->click();

        ASSERT_TRUE(FactsOf(module)->object());
        EXPECT_EQ(sockets(module).calls.first(), QStringLiteral("OpenConnection 127.0.0.1 ") + c.port);
        EXPECT_EQ(libMain::gstrPort, QString::fromLatin1(c.port));
        QStringList expected;
        if (c.security)
            expected << QStringLiteral("MessageToNEB ProcessSecurity");
        expected << QStringLiteral("GetServerPortFromModuleName") << QStringLiteral("strServer");
        // The session's server address is the look-up's default; JS01 takes
        // it as it is.
        if (module != QLatin1String("JS01"))
            expected << QStringLiteral("GetServerIPFromModuleName");
        QStringList seen = hubMembers(firstCall);
        // Keeps only the look-ups and the ProcessSecurity call, dropping the settings writes and
        // other traffic.
        seen.removeIf([](const QString& m) {
            return !m.startsWith(QLatin1String("GetServer")) && !m.startsWith(QLatin1String("MessageToNEB Process")) &&
                   m != QLatin1String("strServer");
        });
        // Only the leading entries are compared, so further look-up calls after these are allowed.
        EXPECT_EQ(seen.mid(0, expected.size()), expected);
        EXPECT_EQ(connectLines(), c.lines);
        EXPECT_EQ(w.Command1->text(), QStringLiteral("Disconnect from Server"));
        EXPECT_EQ(statusMessage(w), module + QStringLiteral(" connected"));
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_TRUE(w.btnExecute->isEnabled());

        // The next click disconnects.
        w.Command1->click();
        EXPECT_FALSE(FactsOf(module)->object());
        EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
        EXPECT_EQ(statusMessage(w), module + QStringLiteral(" disconnected"));
        EXPECT_FALSE(w.btnExecute->isEnabled());
        EXPECT_FALSE(libMain::booCanExecute);
    }
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(CommandWork, ConnectTwiceClosesAndReleasesTheFirstConnectionInTheModulesOrder)
{
    frmMain& w = started();
    // Connect Twice is checked by default, so each click opens, closes, releases and opens again.
    ASSERT_TRUE(w.cbConnectTwice->isChecked());
    struct Case {
        const char* module;
        bool pauseFirst;
        QStringList lines;
    } cases[] = {
        {"GL01", true, {}},
        {"JS01", true, {}},
        {"MM01", false,
         {"ConnecttoMM01  booreceivedready=True", "ConnecttoMM01 passed #1", "ConnecttoMM01 start #2",
          "ConnecttoMM01  booreceivedready=True"}},
    };
    for (const Case& c : cases) {
        const QString module = QString::fromLatin1(c.module);
        SCOPED_TRACE(c.module);
        select(w, module);
        clearStatus();
        auto& script = HandshakeSocketManager::script();
        script.events.clear();
        // Instances are numbered from 1 and count is the last one made, so this click's first
        // instance is count + 1.
        const int first = script.count + 1;
        w.Command1->click();

        const QString a = QString::number(first), b = QString::number(first + 1);
        QStringList order;
        for (const auto& [what, ms] : script.events)
            order << what;
        EXPECT_EQ(order, (QStringList{"open " + a, "close " + a, "release " + a, "open " + b}));
        ASSERT_EQ(script.events.size(), 4);
        // events holds open, close, release and open in that order. pauseFirst puts the pause of
        // at least 500 ms between close and release; otherwise it falls between release and the
        // second open, and the other gap stays under 100 ms.
        const qint64 closeToRelease = script.events[2].second - script.events[1].second;
        const qint64 releaseToOpen = script.events[3].second - script.events[2].second;
        EXPECT_GE(c.pauseFirst ? closeToRelease : releaseToOpen, 500);
        EXPECT_LT(c.pauseFirst ? releaseToOpen : closeToRelease, 100);
        EXPECT_EQ(connectLines(), c.lines);
        // The second connection, not the first, is the one left connected.
        EXPECT_TRUE(console::FindModuleByListCode(w.zdlServer->ItemCode())->Connected());
        // Disconnects so the next case starts from an unconnected console.
        w.Command1->click();
    }
}

TEST_F(CommandWork, SY01OpensOnceEvenWithConnectTwice)
{
    frmMain& w = started();
    select(w, QStringLiteral("SY01"));
    w.Command1->click();
    // One instance only, although Connect Twice is checked by default.
    EXPECT_EQ(HandshakeSocketManager::script().count, 1);
    EXPECT_TRUE(libMain::booSY01Connected);
}

TEST_F(CommandWork, AConnectWithoutHandshakeIsNotShownConnectedButItsFieldsAreSaved)
{
    frmMain& w = started();
    // The second open's wait is ended by another connection's ready flag:
    // this module's own handshake never completes.
    HandshakeSocketManager::script().onOpen = [](HandshakeSocketManager& m) {
        // Instance 1 is the first open and handshakes normally. The second open sets the ready
        // flag by hand and plays no handshake, so its wait ends without this module's own reply.
        if (m.number == 1)
            return true;
        DevLib::booReceivedReady = true;
        return false;
    };
    select(w, QStringLiteral("GL01"));
    const int firstCall = hub->Calls.size();
    w.Command1->click();

    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_FALSE(libMain::booCanExecute);
    EXPECT_EQ(statusMessage(w), QStringLiteral("GL01 Not Connected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_FALSE(w.btnExecute->isEnabled());
    // The twelve field settings are still written even though the module is not shown as
    // connected.
    EXPECT_EQ(hubMembers(firstCall).count(QStringLiteral("AddSettingsUpdate")), 12);
}

// A connect whose open fails (refused for want of descriptors) is reported
// once. Neither the second open of "Connect T&wice" nor the extra
// connections follow: they would meet the same refusal, and the trap ends
// the program on a repeat. The fields are saved, the module shows itself
// not connected with Connect usable, and once the open succeeds again the
// next click connects, extra connections and all.
TEST_F(CommandWork, AConnectWhoseOpenIsRefusedIsReportedOnceAndTheNextConnectWorks)
{
    frmMain& w = started();
    ASSERT_TRUE(w.cbConnectTwice->isChecked());
    // One extra connection, so for GL01 and SY01 the count below includes it once the open
    // succeeds.
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("1")));
    auto& script = HandshakeSocketManager::script();
    bool refuse = true;
    script.onOpen = [&](HandshakeSocketManager&) {
        if (refuse)
            vb::Raise(zol::sockerr::NoDescriptors, QStringLiteral("ZOLSocketManager.OpenConnection"),
                      QStringLiteral("Could not open a connection: no descriptor to spare."));
        return true;
    };
    for (const char* m : {"GL01", "SY01", "MM01"}) {
        const QString module = QString::fromLatin1(m);
        SCOPED_TRACE(m);
        // The trap remembers errors and ends the program on a repeat, so each module starts with
        // none remembered and its refusal is reported once.
        modZiveVizu::forgetTrappedErrors();
        reports->shown.clear();
        select(w, module);
        refuse = true;
        const int made = script.count;
        const int firstCall = hub->Calls.size();
        w.Command1->click();

        // Exactly one instance is made: the refused open is not followed by the second open of
        // Connect Twice or by the extras.
        EXPECT_EQ(script.count, made + 1);  // one open, refused
        ASSERT_EQ(reports->shown.size(), 1);
        EXPECT_TRUE(reports->shown[0].Description.endsWith(QLatin1String("no descriptor to spare.")));
        EXPECT_FALSE(FactsOf(module)->Connected());
        EXPECT_EQ(statusMessage(w), module + QStringLiteral(" Not Connected"));
        EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_FALSE(w.btnExecute->isEnabled());
        const QStringList after = hubMembers(firstCall);
        EXPECT_EQ(after.count(QStringLiteral("AddSettingsUpdate")), 12);
        EXPECT_TRUE(after.contains(QStringLiteral("UpdateSettings")));

        refuse = false;
        w.Command1->click();
        EXPECT_TRUE(FactsOf(module)->Connected());
        EXPECT_EQ(statusMessage(w), module + QStringLiteral(" connected"));
        EXPECT_EQ(reports->shown.size(), 1);
        // Its own connection, opened twice unless SY01, and one extra for
        // GL01 and SY01.
        const int extra = module == QLatin1String("MM01") ? 0 : 1;
        const int twice = module == QLatin1String("SY01") ? 1 : 2;
        EXPECT_EQ(script.count, made + 1 + twice + extra);
        w.Command1->click();
        EXPECT_FALSE(FactsOf(module)->Connected());
    }
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    // end recorded no call, so the refusals did not end the program.
    EXPECT_EQ(end.calls, 0);
}

TEST_F(CommandWork, ConnectWritesTheTwelveSettingsInOrderClearingOnlyWithTheFirst)
{
    frmMain& w = started();
    select(w, QStringLiteral("HR01"));
    // Index 8 is left unset and index 3 is emptied next, to show that an empty field is written as
    // well.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
        w.ztbServerCommands[i]->SetText(QStringLiteral("v%1").arg(i));
    w.ztbServerCommands[3]->SetText(QString());  // empty fields are written too
    w.SetMessageText(QStringLiteral(" the message "));
    const int firstCall = hub->Calls.size();
    w.Command1->click();

    QStringList writes;
    for (int i = firstCall; i < hub->Calls.size(); ++i) {
        const QJsonObject& c = hub->Calls[i];
        if (c.value(QStringLiteral("member")).toString() != QLatin1String("AddSettingsUpdate"))
            continue;
        const QJsonArray args = c.value(QStringLiteral("args")).toArray();
        const QByteArray entry = QJsonDocument(args).toJson(QJsonDocument::Compact);
        writes << QString::fromUtf8(entry);
    }
    ASSERT_EQ(writes.size(), 12);
    const QStringList keys{"HR01APP", "HR01MOD", "HR01TASK", "HR01DB", "HR01CMD", "HR01OPT",
                           "HR01STAT", "HR01MESS", "HR01REC", "HR01RCSZ", "HR01NMRC", "HR01LNOT"};
    // The writes follow the keys' order and not the fields' order. Field 4 goes to HR01REC after
    // the message, fields 5 to 7 come before it, and the message comes from the message text, not
    // from a field.
    const QStringList values{"v0", "v1", "v2", "", "v5", "v6", "v7", " the message ", "v4", "v9", "v10", "v11"};
    const QStringList descriptions{"HR01 Task App", "HR01 Task Module", "HR01 Task Task", "HR01 Database", "cmd",
                                   "opt", "status", "Message", "RECNAME", "RECsize", "num recs", "lines out"};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(writes[i].contains(QStringLiteral("\"") + keys[i] + QStringLiteral("\""))) << writes[i].toStdString();
        EXPECT_TRUE(writes[i].contains(QStringLiteral("\"") + values[i] + QStringLiteral("\"")));
        EXPECT_TRUE(writes[i].contains(QStringLiteral("\"") + descriptions[i] + QStringLiteral("\"")));
        // The last argument is true only on the first write, which clears the batch; the other
        // eleven add to it.
        EXPECT_TRUE(writes[i].endsWith(i == 0 ? QLatin1String("true]") : QLatin1String("false]")));
    }
    // Then the batch is sent and the settings are asked for again.
    const QStringList after = hubMembers(firstCall);
    EXPECT_GT(after.lastIndexOf(QStringLiteral("UpdateSettings")), after.lastIndexOf(QStringLiteral("AddSettingsUpdate")));
    EXPECT_GT(after.lastIndexOf(QStringLiteral("GetRequestedSettings")), after.lastIndexOf(QStringLiteral("UpdateSettings")));
}

TEST_F(CommandWork, AnUnknownListCodeOpensNothingButStillEndsCommonly)
{
    frmMain& w = started();
    w.zdlServer->AddItem(QStringLiteral("ZZ01"), QStringLiteral("Z"));
    // Selects the item just added, whose code matches no module.
    w.zdlServer->SetSelectedIndex(w.zdlServer->ListCount());
    // Set before the click; Execute is still enabled afterwards, so the common ending leaves the
    // flag as it found it.
    libMain::booCanExecute = true;
    const int firstCall = hub->Calls.size();
    w.Command1->click();
    EXPECT_EQ(HandshakeSocketManager::script().count, 0);
    const QStringList after = hubMembers(firstCall);
    EXPECT_FALSE(after.contains(QStringLiteral("AddSettingsUpdate")));
    EXPECT_TRUE(after.contains(QStringLiteral("UpdateSettings")));
    EXPECT_TRUE(after.contains(QStringLiteral("GetRequestedSettings")));
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(w.btnExecute->isEnabled());
}

TEST_F(CommandWork, AClickWhileAConnectRunsIsIgnored)
{
    frmMain& w = started();
    select(w, QStringLiteral("GL01"));
    w.cbConnectTwice->setChecked(false);
    int nested = 0;
    // Clicks again from inside the open. The count of one instance shows that the inner click
    // opened nothing.
    HandshakeSocketManager::script().onOpen = [&](HandshakeSocketManager&) {
        ++nested;
        w.Command1_Click();
        return true;
    };
    w.Command1->click();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(HandshakeSocketManager::script().count, 1);
    EXPECT_TRUE(libMain::booGL01Connected);
}

// ---- Disconnect ---------------------------------------------------------------------------

TEST_F(CommandWork, DisconnectWhoseCloseFailsQuietlyCompletesForTheQuietModules)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("FA01"));
    w.Command1->click();
    ASSERT_TRUE(libMain::booFA01Connected);
    sockets(QStringLiteral("FA01"))
        .failNext.insert(QStringLiteral("CloseConnection"), vb::AppError(zol::sockerr::NotConnected));
    w.Command1->click();
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_FALSE(libMain::booFA01Connected);
    EXPECT_FALSE(FactsOf(QStringLiteral("FA01"))->object());
    EXPECT_EQ(statusMessage(w), QStringLiteral("FA01 disconnected"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Connect to Server"));
    EXPECT_TRUE(w.Command1->isEnabled());
}

TEST_F(CommandWork, ATrappedErrorLeavesTheClickWithBothButtonsUsable)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("GL01"));
    w.Command1->click();
    sockets(QStringLiteral("GL01"))
        .failNext.insert(QStringLiteral("CloseConnection"), vb::AppError(zol::sockerr::NotConnected));
    w.Command1->click();
    ASSERT_EQ(reports->shown.size(), 1);
    EXPECT_EQ(reports->shown[0].Procedure.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Sub Command1_Click"));
    // The rest of the disconnect did not run; the module stays connected.
    EXPECT_TRUE(libMain::booGL01Connected);
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(w.btnExecute->isEnabled());
}

TEST_F(CommandWork, DisconnectLeavesOtherModulesConnected)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("MM01"));
    w.Command1->click();
    select(w, QStringLiteral("GL01"));
    w.Command1->click();
    // The second click on GL01 disconnects it, while MM01 keeps its connection and object.
    w.Command1->click();
    EXPECT_FALSE(libMain::booGL01Connected);
    EXPECT_TRUE(libMain::booMM01Connected);
    EXPECT_TRUE(FactsOf(QStringLiteral("MM01"))->object());
}

TEST_F(CommandWork, SY01ExtraConnectionsOpenOneAfterAnotherAndAllGoOnDisconnect)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("SY01"));
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("5")));
    QStringList captions;
    HandshakeSocketManager::script().onOpen = [&](HandshakeSocketManager&) {
        // Records the label as each open starts. SY01's own connection opens with the label
        // hidden, and each of the five extras shows its number.
        captions << (w.lblCon->isVisible() ? w.lblCon->text() : QStringLiteral("hidden"));
        return true;
    };
    w.Command1->click();
    EXPECT_EQ(captions, (QStringList{"hidden", "Connecting # 1", "Connecting # 2", "Connecting # 3", "Connecting # 4",
                                     "Connecting # 5"}));
    EXPECT_FALSE(w.lblCon->isVisible());
    EXPECT_EQ(libMain::gSocketSY01X.Count(), 5);

    // Fewer shown now than the set holds: every one still goes.
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("1")));
    // The combo now shows 1, but the disconnect still releases all five extras. Release removes
    // each instance from made, so made ends empty.
    w.Command1->click();
    EXPECT_EQ(HandshakeSocketManager::script().made.size(), 0);
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- Execute ------------------------------------------------------------------------------

TEST_F(CommandWork, ExecuteSendsNothingUnlessTheSelectedModuleIsConnected)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("MM01"));
    w.Command1->click();
    select(w, QStringLiteral("GL01"));  // MM01 stays connected
    w.rtbServerResponse->SetText(QStringLiteral("kept"));
    w.rtbRawResults->SetText(QStringLiteral("old raw"));
    // Set true beforehand, to show that Execute on an unconnected module neither clears nor sets
    // it.
    libMain::booResultsDone = true;
    w.btnExecute_Click();
    // The raw results are reset to one blank even though nothing is sent; the response box is left
    // alone.
    EXPECT_EQ(w.rtbRawResults->Text(), QStringLiteral(" "));
    EXPECT_EQ(w.rtbServerResponse->Text(), QStringLiteral("kept"));
    EXPECT_EQ(sockets(QStringLiteral("MM01")).sent.size(), 1);  // the validation only
    EXPECT_TRUE(libMain::booResultsDone);
}

TEST_F(CommandWork, ExecuteModesSendAndWaitAsTheModuleAllows)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("GL01"));
    w.Command1->click();
    for (int i = 0; i <= 10; ++i)
        w.ztbServerCommands[i]->SetText(QStringLiteral("f%1").arg(i));
    // Field 7 supplies the status that the wait modes send.
    w.ztbServerCommands[7]->SetText(QStringLiteral("09"));
    w.SetMessageText(QStringLiteral("hello"));
    HandshakeSocketManager& gl = sockets(QStringLiteral("GL01"));
    // The server answers each command with status 00, unless told otherwise.
    bool answer = true;
    HandshakeSocketManager::script().onSend = [&](HandshakeSocketManager& m, const QString& handle) {
        if (answer)
            m.deliver(worktest::reply("03", "01", "00"), QStringLiteral("done"), handle.toInt());
    };

    struct Case {
        QRadioButton* option;
        QStringList statuses;
        bool doneAfter;  // the reply-done flag when Execute returns
    } cases[] = {
        {w.optWait, {"09"}, true},
        {w.optDontWait, {"09"}, false},
        {w.optIgnore, {"01", "02", "03"}, false},
        {w.optSingle06, {"06"}, true},
    };
    // Wait and Single 06 send once and end with the done flag set. Don't Wait returns before the
    // reply lands. Ignore sends statuses 01, 02 and 03 whatever the field holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option->text().toStdString());
        w.SelectOption(c.option);
        gl.sent.clear();
        w.btnExecute->click();
        QStringList statuses;
        for (const auto& s : gl.sent) {
            statuses << s.header.status;
            EXPECT_EQ(s.header.Encrypt, QStringLiteral("Y"));
            EXPECT_EQ(s.header.Message, QStringLiteral("hello"));
            // NumRecs comes from field 10 and Message from the message text, in every mode.
            EXPECT_EQ(s.header.NumRecs, QStringLiteral("f10"));
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(libMain::booResultsDone, c.doneAfter);
        // Lets replies still queued from Don't Wait or Ignore arrive before the next case starts.
        zoltest::settle(20);
    }
    EXPECT_FALSE(w.rtbServerResponse->Text().contains(console::kServerTimesOut));
}

TEST_F(CommandWork, OneKeyPressExecutesOnceAndTheWaitGivesTheFocusBack)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("GL01"));
    w.Command1->click();
    w.show();
    w.activateWindow();
    // Key clicks reach the focused widget only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.ztbServerCommands[7]->SetText(QStringLiteral("09"));
    HandshakeSocketManager& gl = sockets(QStringLiteral("GL01"));
    HandshakeSocketManager::script().onSend = [](HandshakeSocketManager& m, const QString& handle) {
        m.deliver(worktest::reply("03", "01", "00"), QStringLiteral("done"), handle.toInt());
    };

    const struct {
        const char* name;
        Qt::KeyboardModifiers mods;
        QStringList statuses;
    } cases[] = {
        {"F6", Qt::NoModifier, {"09"}},
        {"Ctrl+F6", Qt::ControlModifier, {"01", "02", "03"}},
        {"Shift+F6", Qt::ShiftModifier, {"09"}},
    };
    // Two kinds of focus: a command field's edit box and the response box. F6 has to work from
    // both, and focus must return to each.
    for (QWidget* focus : {static_cast<QWidget*>(w.ztbServerCommands[2]->edit()),
                           static_cast<QWidget*>(w.rtbServerResponse)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + focus->metaObject()->className());
            // Wait is selected before every key. F6 and Shift+F6 send 09 as Wait does, while
            // Ctrl+F6 sends the three statuses of Ignore, so the key picks the mode.
            w.SelectOption(w.optWait);
            focus->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), focus);
            gl.sent.clear();
            QTest::keyClick(focus, Qt::Key_F6, c.mods);
            zoltest::settle(20);
            QStringList statuses;
            for (const auto& sent : gl.sent)
                statuses << sent.header.status;
            EXPECT_EQ(statuses, c.statuses);
            // Typing goes on where it was.
            EXPECT_EQ(QApplication::focusWidget(), focus);
        }
    }
}

TEST_F(CommandWork, NoClosingReplyPutsTheTimeOutTextAtTheCaret)
{
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("MM01"));
    w.Command1->click();
    // A status-01 reply alone does not end the wait.
    HandshakeSocketManager::script().onSend = [](HandshakeSocketManager& m, const QString& handle) {
        // Only a status-01 reply comes, so the wait runs to its time-out.
        m.deliver(worktest::reply("03", "01", "01"), QStringLiteral("start"), handle.toInt());
    };
    w.rtbServerResponse->SetText(QStringLiteral("abcdef"));
    QTextCursor c = w.rtbServerResponse->textCursor();
    c.setPosition(2);
    // The time-out text replaces the selected "cd", leaving "ab", the text, then "ef".
    c.setPosition(4, QTextCursor::KeepAnchor);  // "cd" selected
    w.rtbServerResponse->setTextCursor(c);
    const qint64 start = clock->MonotonicMs();
    w.SelectOption(w.optSingle06);  // acts as "Wait for a response" for MM01
    w.btnExecute_Click();
    const qint64 waited = clock->MonotonicMs() - start;
    // The wait ran for about 180000 ms of the fake clock, within the margins 179500 and 181000.
    EXPECT_GE(waited, 179500);
    EXPECT_LE(waited, 181000);
    const QString text = w.rtbServerResponse->Text();
    EXPECT_TRUE(text.contains(QStringLiteral("ab") + console::kServerTimesOut + QStringLiteral("ef"))) << text.toStdString();
    EXPECT_FALSE(libMain::booResultsDone);
}

TEST_F(CommandWork, AReplyOverTheBoundsSaysSoInTheRawDataAndItsSavedFile)
{
    namespace bounds = connection::bounds;
    frmMain& w = started();
    w.cbConnectTwice->setChecked(false);
    select(w, QStringLiteral("GL01"));
    w.Command1->click();
    ASSERT_TRUE(libMain::booGL01Connected);
    // One record more than a reply lists, of one character each.
    const qint64 count = bounds::MaxRecordsPerReply + 1;
    HandshakeSocketManager::script().onSend = [&](HandshakeSocketManager& m, const QString& handle) {
        m.deliver(worktest::reply("03", "01", "01"), QStringLiteral("start"), handle.toInt());
        zol::udtMessageHeader data = worktest::reply("03", "01", "02");
        data.strRecSize = QStringLiteral("1");
        data.strNumRecs = QString::number(count);
        m.deliver(data, QString(count, QLatin1Char('r')), handle.toInt());
        m.deliver(worktest::reply("03", "01", "03"), QStringLiteral("end"), handle.toInt());
    };
    w.SelectOption(w.optWait);
    w.btnExecute->click();
    ASSERT_TRUE(libMain::booResultsDone);

    // The note names how many records were left out (1) against the count the reply declared, and
    // both bounds.
    const QString leftOut = QStringLiteral("Records left out: 1 of %1 (a reply lists at most %2 records, %3 "
                                           "characters in all)")
                                .arg(count)
                                .arg(bounds::MaxRecordsPerReply)
                                .arg(bounds::MaxRecordCharsPerReply);
    EXPECT_TRUE(results().contains(leftOut + kCrLf));
    const QString raw = w.rtbRawResults->Text();
    EXPECT_TRUE(raw.endsWith(QStringLiteral("\r\nr\r\n") + leftOut)) << raw.right(200).toStdString();
    // Each kept record follows one CRLF, and one more precedes the note, so there are
    // MaxRecordsPerReply + 1 in all.
    EXPECT_EQ(raw.count(kCrLf), bounds::MaxRecordsPerReply + 1);

    // Saved with its key, the file says the same.
    auto& dialogs = zoltest::dialogs();
    const QString saved = zoltest::makeDir(QStringLiteral("saved")) + QStringLiteral("/raw.txt");
    // The save dialog's next answer is this path, so the F9 save writes there without asking.
    dialogs.SetNextText(saved);
    w.rtbServerResponse->setFocus();
    // F9 in the response box saves the raw results; the saved file must end with the same note.
    pressKey(w.rtbServerResponse, Qt::Key_F9);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().prompt, QStringLiteral("Save raw results as"));
    EXPECT_TRUE(zoltest::readFile(saved).endsWith((QStringLiteral("\r\nr\r\n") + leftOut).toUtf8()));
}
