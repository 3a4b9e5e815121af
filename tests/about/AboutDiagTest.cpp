// The About box's Logging and Diagnostics tabs against a log server whose
// connection has a socket manager without a network: its answers reach the
// reply handler Process_Diag as a holder of the log servers would hand them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "about/frmAbout.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "hub/HubConfig.h"
#include "session/SessionTestSupport.h"
#include "shell/libMain.h"
#include "support/FakeHub.h"
#include "support/FakeSocketManager.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

namespace {

// A socket manager that hands every send to the test's responder.
class AnsweringManager : public zol::FakeSocketManager {
public:
    // Called after every send with the header the fake recorded for it; left empty, a send is only
    // recorded and never answered.
    std::function<void(const zol::CommandHeader&)> responder;
    // The base call comes first, so the send is already in sent and header() already describes it
    // when the responder runs.
    void Send_To_Server(const QString& handle) override
    {
        FakeSocketManager::Send_To_Server(handle);
        // Tests that set no responder leave every send unanswered, and the fake clock then ends
        // the form's wait at once, which drives the timed-out path.
        if (responder)
            responder(header());
    }
};

// Echoes the request's task app, module, task and option so the handler can match the reply to the
// test that is running; cmd and status come from the caller, for example "01" and "03" for the end
// of a send test.
zol::udtMessageHeader replyTo(const zol::CommandHeader& h, const QString& cmd, const QString& status)
{
    zol::udtMessageHeader mh;
    mh.strTaskApp = h.Task_App;
    // For example "LOGGING" arrives as "LOGGING" followed by three blanks, which the handler must
    // trim before it compares.
    mh.strTaskModule = h.Task_Module.leftJustified(10);  // trailing blanks are cut by the handler
    mh.strTaskTask = h.Task_Task;
    mh.strCmd = cmd;
    mh.strOpt = h.OptionIn;
    mh.strStatus = status;
    return mh;
}

class AboutDiag : public sessiontest::SessionTest {
protected:
    // Order matters: the seam is set before start() builds a connection, so that connection's
    // socket manager is an AnsweringManager and the test can reach it through manager.
    void SetUp() override
    {
        SessionTest::SetUp();
        // With the US English locale, byte totals in the result lines are grouped as "1,000,000".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        modZOLEXERequired::DisabledForms().ReDim(0, 0);
        zoltest::fakeClock();  // waits without a reply end at once
        // Each socket manager made while the seam is set replaces the stored pointer, so manager
        // always refers to the latest one.
        zol::socketManagerSeam.set([this] {
            auto* m = new AnsweringManager;
            manager = m;
            return zol::SocketManagerPtr(m);
        });
    }
    void TearDown() override
    {
        // Slots 1 to 4 are emptied so a connection set up by start() cannot carry over into the
        // next test's session.
        for (int k = 1; k <= 4; ++k)
            libMain::gobjLogConnections[k].reset();
        SessionTest::TearDown();
    }
    // Builds a session whose first entry grants or withholds the logging right, names GL01 as log
    // server 1 and, if asked, puts a connection with handle 7 in slot 1. The JSON array and object
    // are copies, so each changed level is written back. Tabs 3 and 4 are made visible because a
    // freshly loaded form hides them.
    frmAbout& start(bool canLog = true, bool connection = true)
    {
        QJsonObject config = zol::hub::DemoConfig();
        QJsonArray sessions = config["sessions"].toArray();
        QJsonObject s = sessions[0].toObject();
        s["booCanLog"] = canLog;
        sessions[0] = s;
        config["sessions"] = sessions;
        fake = zol::hub::FakeHubLink::Install(config);
        openSession();
        libMain::gstrLogServers[1] = "GL01";
        if (connection) {
            auto c = std::make_shared<CSocketGL01>();
            // The handle reaches every send, and the logging test expects it back as the text "7".
            c->Handle(7);
            libMain::gobjLogConnections[1] = c;
        }
        frmAbout& about = zol::Forms::Get<frmAbout>();
        about.SSTab1->setTabVisible(3, true);
        about.SSTab1->setTabVisible(4, true);
        return about;
    }
    // The test's replies reach the handler through the event loop, as a
    // connection's replies do, during the wait.
    void answerLater(frmAbout& about, const zol::udtMessageHeader& mh, const QString& text, int delayMs = 0)
    {
        // The header and text are captured by value because the caller's copies are gone when the
        // timer fires. The fake clock moves by delayMs before the reply, so a delay of 12340 shows
        // up in the Seconds field as 00012.34 or a little more. The form is the timer's context,
        // so the reply is dropped if the form is destroyed first.
        QTimer::singleShot(0, &about, [&about, mh, text, delayMs] {
            zoltest::fakeClock().advanceMs(delayMs);
            about.Process_Diag(mh, text);
        });
    }
    // The manager's own list, not a copy: a reference into it stays valid
    // after the statement that took it.
    const QList<zol::FakeSocketManager::Sent>& sent() const { return manager ? manager->sent : noneSent; }

    AnsweringManager* manager = nullptr;
    // Stays empty; sent() returns it when no manager has been made, for example when start() was
    // asked for no connection. It is a member so the returned reference outlives the call.
    const QList<zol::FakeSocketManager::Sent> noneSent;
    // Held so the installed hub link lives as long as the test.
    std::shared_ptr<zol::hub::FakeHubLink> fake;
};

// A responder that plays the load-test task: it counts the data messages of
// a send test and answers a receive test with that many messages.
void playLoadTest(AnsweringManager& m, frmAbout& about, QList<QString>* runs = nullptr, int delayMs = 0)
{
    // Messages and total bytes of the send test that is running. The pointer is captured by value,
    // so every copy of the responder updates the same counters.
    auto count = std::make_shared<std::pair<long, long>>();
    m.responder = [&about, count, runs, delayMs](const zol::CommandHeader& h) {
        // Requests for other modules, such as the logging settings, get no answer here.
        if (h.Task_Module != "LOADTEST")
            return;
        // Status 01 opens a send test: the counters start from zero and the run is recorded as
        // "send".
        if (h.cmd == "01" && h.status == "01") {
            *count = {0, 0};
            if (runs)
                *runs << "send";
        } else if (h.cmd == "01" && h.status == "02") {
            // Status 02 is one data message: it adds one to the count and its length to the byte
            // total.
            ++count->first;
            count->second += h.Message.size();
        } else if (h.cmd == "01" && h.status == "03") {
            auto mh = replyTo(h, "01", "03");
            mh.strTransCount = QString::number(count->first);
            mh.strRecName = QString("%1").arg(count->second, 12, 10, QChar('0'));
            QTimer::singleShot(0, &about, [&about, mh, delayMs] {
                zoltest::fakeClock().advanceMs(delayMs);
                about.Process_Diag(mh, "done");
            });
        } else if (h.cmd == "02") {
            if (runs)
                *runs << "receive " + h.Param6_2;
            const int n = h.Param6_2.toInt();
            const int size = h.Param6_1.toInt();
            // n data messages of size characters are answered, then one end message with status
            // 03, all within a single pass of the event loop.
            QTimer::singleShot(0, &about, [&about, h, n, size] {
                for (int i = 0; i < n; ++i)
                    about.Process_Diag(replyTo(h, "02", "02"), QString(size, 'x'));
                about.Process_Diag(replyTo(h, "02", "03"), "end");
            });
        }
    };
}

}  // namespace

TEST_F(AboutDiag, CountAndSizeAreCheckedAndTheBoxesGetTheDefaultsBack)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    playLoadTest(*manager, about);
    // Each row gives the two box texts and the number and size of data messages expected on the
    // wire. Rejected or unreadable counts run 125 messages, and 9000 bytes goes out as 8000-byte
    // messages. The fraction rows show that 499.6 passes the check and runs 500 messages, while
    // 500.6 is refused.
    const struct {
        const char* trans;
        const char* bytes;
        int messages;
        int size;
    } cases[] = {
        {"0", "10", 125, 10},
        {"", "10", 125, 10},
        {"abc", "10", 125, 10},
        {"5", "9000", 5, 8000},
        {"1000", "5000", 125, 8000},
        {"500", "8000", 500, 8000},
        // Fractions are compared as read, not as the whole numbers sent.
        {"500.6", "8000", 125, 8000},
        {"10000.6", "10", 125, 10},
        {"5", "8000.4", 5, 8000},
        {"0.6", "10", 125, 10},
        {"499.6", "8000", 500, 8000},
    };
    // sent is cleared before each case, and the ASSERT stops the loop at the first case with the
    // wrong number of messages.
    for (const auto& c : cases) {
        manager->sent.clear();
        about.ztbDiag[0]->SetText(c.trans);
        about.ztbDiag[1]->SetText(c.bytes);
        about.cmdDiag_Click(0);
        const auto s = sent();
        // The text after the count shows which box values produced it.
        ASSERT_EQ(s.size(), c.messages + 2) << c.trans << " " << c.bytes;  // start, data, end
        EXPECT_EQ(s[0].header.Message, "Init");
        EXPECT_EQ(s[1].header.Message.size(), c.size);
        EXPECT_EQ(s.last().header.Message, "done");
        // Whatever was typed, both boxes show 125 and 8000 again after the run.
        EXPECT_EQ(about.ztbDiag[0]->Text(), "125");
        EXPECT_EQ(about.ztbDiag[1]->Text(), "8000");
        EXPECT_TRUE(about.Enabled());
    }
}

TEST(AboutDiagData, TheMessagePatternRepeatsToTheSize)
{
    // The pattern is the 36 digits and lower-case letters, and a short size takes its last
    // characters: 10 gives the last ten, and 40 gives the whole pattern followed by its last four.
    EXPECT_EQ(frmAbout::DiagTestData(10), "qrstuvwxyz");
    EXPECT_EQ(frmAbout::DiagTestData(36), "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(frmAbout::DiagTestData(40), "0123456789abcdefghijklmnopqrstuvwxyzwxyz");
    const QString big = frmAbout::DiagTestData(8000);
    // 8000 is 222 whole patterns, which make 7992 characters, followed by the last 8 characters of
    // the pattern.
    EXPECT_EQ(big.size(), 8000);
    EXPECT_EQ(big, QString("0123456789abcdefghijklmnopqrstuvwxyz").repeated(222) + "stuvwxyz");
}

TEST_F(AboutDiag, TheSendSummaryShowsTheServersCountsAndTheReceiveTestItsOwn)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    // The server reports 125 transactions and 1,000,000 bytes after 12.34 s.
    manager->responder = [&](const zol::CommandHeader& h) {
        if (h.cmd == "01" && h.status == "03") {
            auto mh = replyTo(h, "01", "03");
            mh.strTransCount = "125";
            mh.strRecName = "000001000000";
            answerLater(about, mh, "done", 12340);
        }
    };
    about.cmdDiag_Click(0);
    // The wait's own pauses move the test clock a little further.
    const QString line = about.lblResult[0]->text();
    EXPECT_TRUE(line.startsWith("Done Send Custom.  Transactions Sent: 125  bytes: 1,000,000  Seconds: 00012.3"))
        << line.toStdString();
    // The line's length is checked because the last digit of the seconds can vary with those
    // pauses.
    EXPECT_EQ(line.size(), QString("Done Send Custom.  Transactions Sent: 125  bytes: 1,000,000  Seconds: 00012.34").size());
    // Load-test requests carry "X" in Encrypt, while logging requests carry "Y".
    EXPECT_EQ(sent()[0].header.Encrypt, "X");
    EXPECT_EQ(sent()[0].header.Task_App, "ZUTL");
    EXPECT_EQ(sent()[0].header.Task_Task, "TEST");
    EXPECT_EQ(about.lblDiag[0]->text(), "");  // counters only while a test runs

    manager->sent.clear();
    // The counters are cleared and the load-test player takes over for the receive half.
    playLoadTest(*manager, about);
    about.ztbDiag[0]->SetText("125");
    about.ztbDiag[1]->SetText("8000");
    about.cmdDiag_Click(3);
    // A receive test makes a single request, and all its data arrives as replies.
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0].header.Param6_1, "008000");
    EXPECT_EQ(sent()[0].header.Param6_2, "000125");
    EXPECT_EQ(sent()[0].header.cmd, "02");
    EXPECT_EQ(sent()[0].header.Message.size(), 8000);
    EXPECT_TRUE(about.lblResult[3]->text().startsWith(
        "Done Receive Custom.  Transactions Received: 125  bytes: 1,000,000  Seconds: 00000."))
        << about.lblResult[3]->text().toStdString();
}

TEST_F(AboutDiag, TestAllRunsTheSixInItsOrderAndTotalsOnTheLastLineOnly)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    QList<QString> runs;
    playLoadTest(*manager, about, &runs);
    about.cmdDiag_Click(6);
    EXPECT_EQ(runs, QList<QString>({"send", "receive 000125", "send", "send", "receive 000500", "receive 010000"}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(about.lblResult[i]->text().startsWith("Done ")) << i;
        // Only the sixth line, the last test run, carries the total time.
        EXPECT_EQ(about.lblResult[i]->text().contains("  Total Seconds: "), i == 5) << i;
    }
    // Send Many's 10000 messages of 10 bytes each add up to 100,000 bytes.
    EXPECT_TRUE(about.lblResult[2]->text().startsWith("Done Send Many.  Transactions Sent: 10000  bytes: 100,000"));
}

TEST_F(AboutDiag, ATestWithoutAReplySaysItTimedOut)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    // With no responder installed, the receive test's wait finds no reply; its count shows 0 and
    // its byte total stays blank.
    about.cmdDiag_Click(5);
    EXPECT_TRUE(about.lblResult[5]->text().startsWith(
        "Timed out Receive Many.  Transactions Received: 0  bytes:   Seconds: "))
        << about.lblResult[5]->text().toStdString();
    EXPECT_TRUE(about.Enabled());
}

TEST_F(AboutDiag, AfterATrappedErrorTheWindowIsEnabledAgain)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    // The next Send_To_Server raises error 5. One report shows it, the form is enabled again, the
    // result line stays at "Processing..." and the count box keeps its value.
    manager->failNext.insert("Send_To_Server", vb::AppError(5, "test", "refused"));
    about.cmdDiag_Click(0);
    EXPECT_EQ(reports->shown.size(), 1);
    EXPECT_TRUE(about.Enabled());
    EXPECT_EQ(about.lblResult[0]->text().toStdString(), "Processing...");
    EXPECT_EQ(about.ztbDiag[0]->Text(), "125");
}

TEST_F(AboutDiag, TheTestsErrorsReachTheTrapAlsoWithTracingOff)
{
    frmAbout& about = start();
    about.SSTab1->setCurrentIndex(4);
    // With tracing off the trap still counts the error, but it shows no report.
    modZiveVizu::fsBYPASS = true;
    const long traps = modZiveVizu::fsTrapCount;
    manager->failNext.insert("Send_To_Server", vb::AppError(5, "test", "refused"));
    EXPECT_NO_THROW(about.cmdDiag_Click(0));
    EXPECT_EQ(modZiveVizu::fsTrapCount, traps + 1);
    EXPECT_TRUE(reports->shown.isEmpty());  // the trap stays silent while tracing is off
    EXPECT_EQ(about.lblResult[0]->text().toStdString(), "Processing...");
    EXPECT_TRUE(about.Enabled());
}

TEST_F(AboutDiag, AListedServerWithoutAConnectionIsReportedAndNothingIsSent)
{
    // GL01 is listed as a log server, but slot 1 holds no connection.
    frmAbout& about = start(true, false);
    about.SSTab1->setCurrentIndex(4);
    about.cmdDiag_Click(0);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt, "There is no connection to the server GL01: nothing was sent.");
    EXPECT_EQ(about.lblResult[0]->text().toStdString(), "Not run: no connection to the test server");
    EXPECT_TRUE(about.Enabled());
}

TEST_F(AboutDiag, TheDiagnosticsTabWithoutServersDisablesItsControls)
{
    frmAbout& about = start(true, false);
    // The server name is cleared before tab 4 is shown, so the tab finds no servers when it sets
    // itself up.
    libMain::gstrLogServers[1] = "";
    about.SSTab1->setCurrentIndex(4);
    EXPECT_EQ(about.ztbDiag[0]->Text(), "125");
    EXPECT_EQ(about.ztbDiag[1]->Text(), "8000");
    EXPECT_FALSE(about.zdlTestServer->Enabled());
    EXPECT_FALSE(about.cmdDiag[0]->isEnabled());
    EXPECT_FALSE(about.ztbDiag[0]->Enabled());
    // The frame follows the load-test right rather than the servers, so only the controls inside
    // it are disabled.
    EXPECT_TRUE(about.fraInfo[4]->isEnabled());  // the load-test right

    // The refresh and list buttons follow the current tab: they are enabled and visible on tab 2
    // but not on tab 0.
    about.SSTab1->setCurrentIndex(2);
    EXPECT_TRUE(about.cmdRefresh->isEnabled());
    EXPECT_TRUE(about.cmdList->isVisibleTo(&about));
    about.SSTab1->setCurrentIndex(0);
    EXPECT_FALSE(about.cmdRefresh->isEnabled());
    EXPECT_FALSE(about.cmdList->isVisibleTo(&about));
}

// ---- Logging settings ------------------------------------------------------------------------

namespace {

// A settings text of 100 characters with "Y" where given.
QString settingsWith(std::initializer_list<int> positions, QChar mark = 'Y')
{
    // A 17-character header padded to 100 with '-'. Positions count from 1, so p - 1 is the index.
    QString s = QString("HEADER-SERVER-017").leftJustified(100, '-');
    for (int p : positions)
        s[p - 1] = mark;
    return s;
}

}  // namespace

TEST_F(AboutDiag, TheLoggingTabAsksForTheSettingsAndTicksTheBoxes)
{
    frmAbout& about = start();
    manager->responder = [&](const zol::CommandHeader& h) {
        if (h.Task_Module == "LOGGING" && h.OptionIn == "01") {
            // From position 18, each group of 20 characters is a row: 10 type flags, 3 location
            // flags and 7 blanks. Position 18 is chkLog[0], 38 is chkLog[10] and 48 is chkLoc[3].
            QString text = settingsWith({18, 38, 48});
            text[18] = 'y';  // position 19: lower case ticks nothing
            answerLater(about, replyTo(h, "01", "03"), text);
        }
    };
    about.SSTab1->setCurrentIndex(3);
    ASSERT_EQ(sent().size(), 1);
    const zol::CommandHeader& h = sent()[0].header;
    // The request names the settings task with option 01, and its fixed message text is sent
    // unencrypted-flagged "Y" like other logging requests.
    EXPECT_EQ(QStringList({h.Task_App, h.Task_Module, h.Task_Task, h.cmd, h.OptionIn, h.status, h.Encrypt, h.Message}),
              QStringList({"ZUTL", "LOGGING", "SETTINGS", "01", "01", "01", "Y", "Send me the settings "}));
    EXPECT_EQ(sent()[0].handle, "7");
    for (const auto& [n, box] : about.chkLog)
        EXPECT_EQ(box->isChecked(), n == 0 || n == 10) << n;
    for (const auto& [n, box] : about.chkLoc)
        EXPECT_EQ(box->isChecked(), n == 3) << n;
    EXPECT_FALSE(about.cmdSetLogging->isEnabled());  // loading the boxes does not count as a change
    EXPECT_TRUE(about.chkLog[0]->isEnabled());        // the logging right
    EXPECT_TRUE(about.fraLog->isVisibleTo(&about));
}

TEST_F(AboutDiag, RowBoxesQuickSettingsAndSetLoggingWriteTheSettingsBack)
{
    frmAbout& about = start();
    libMain::gstrLogSettings[1] = settingsWith({});
    manager->responder = [&](const zol::CommandHeader& h) {
        if (h.Task_Module == "LOGGING" && h.OptionIn == "01")
            answerLater(about, replyTo(h, "01", "03"), libMain::gstrLogSettings[1]);
        if (h.Task_Module == "LOGGING" && h.OptionIn == "02")
            answerLater(about, replyTo(h, "01", "03"), "saved");
    };
    about.SSTab1->setCurrentIndex(3);

    // A row box ticks the ten type boxes of its row and then springs back unticked; the change
    // enables Set Logging.
    about.chkLogAll[2]->setChecked(true);  // "Statistics"
    for (int n = 20; n <= 29; ++n)
        EXPECT_TRUE(about.chkLog[n]->isChecked()) << n;
    EXPECT_FALSE(about.chkLogAll[2]->isChecked());
    EXPECT_TRUE(about.cmdSetLogging->isEnabled());

    about.cmdQuick[0]->click();  // Clear All
    // Default ticks the DEBUG row, chkLog 10 to 19, and the Database location chkLoc[3].
    about.cmdQuick[1]->click();  // Default
    for (const auto& [n, box] : about.chkLog)
        EXPECT_EQ(box->isChecked(), n >= 10 && n <= 19) << n;
    for (const auto& [n, box] : about.chkLoc)
        EXPECT_EQ(box->isChecked(), n == 3) << n;

    // chkLoc[11] is the last location flag of the fourth row, position 90.
    about.chkLoc[11]->setChecked(true);  // User File of "Database"
    about.cmdSetLogging_Click();
    ASSERT_EQ(sent().size(), 2);
    const zol::CommandHeader& h = sent()[1].header;
    EXPECT_EQ(h.OptionIn, "02");
    EXPECT_EQ(h.Encrypt, "Y");
    // The header is kept, each row is written as Y or N flags followed by 7 blanks, and three
    // blanks fill the text to 100; the '-' padding of the loaded text is not carried over.
    const QString block = QString(7, ' ');
    const QString expected = "HEADER-SERVER-017" + QString("NNNNNNNNNN") + "NNN" + block + QString("YYYYYYYYYY") +
                             "YNN" + block + QString("NNNNNNNNNN") + "NNN" + block + QString("NNNNNNNNNN") + "NNY" +
                             block + "   ";
    EXPECT_EQ(h.Message.toStdString(), expected.toStdString());
    // After the save, the stored settings hold exactly what was sent.
    EXPECT_EQ(libMain::gstrLogSettings[1], expected);
    EXPECT_FALSE(about.cmdSetLogging->isEnabled());
}

TEST_F(AboutDiag, WithoutTheLoggingRightNothingCanBeChangedOrSent)
{
    frmAbout& about = start(false);
    libMain::gstrLogSettings[1] = settingsWith({38});
    manager->responder = [&](const zol::CommandHeader& h) {
        // Only the request for the settings is answered; nothing else should be sent.
        if (h.OptionIn == "01")
            answerLater(about, replyTo(h, "01", "03"), libMain::gstrLogSettings[1]);
    };
    about.SSTab1->setCurrentIndex(3);
    EXPECT_TRUE(about.chkLog[10]->isChecked());  // the settings are shown
    for (const auto& [n, box] : about.chkLog)
        EXPECT_FALSE(box->isEnabled()) << n;
    EXPECT_FALSE(about.chkLogAll[1]->isEnabled());
    // Enable All ticks only enabled boxes, and here none are enabled.
    about.cmdQuick[2]->click();                    // Enable All: only enabled boxes
    EXPECT_FALSE(about.chkLog[0]->isChecked());
    EXPECT_FALSE(about.cmdSetLogging->isEnabled());
    about.cmdSetLogging_Click();
    // Set Logging sends nothing without the right, so the settings request stays the only message.
    EXPECT_EQ(sent().size(), 1);  // the settings request only
}
