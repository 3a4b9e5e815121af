// The stress test: the extra GL01 connections opened and released from the
// console window, and the stress window's counters, grid and send pump,
// against a socket manager that plays the server's handshake.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include "support/SeamFakes.h"
#include "support/WaitUntil.h"
#include "platform/controls/ZOLDataGrid.h"
#include "CommandWorkSupport.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "console/ConsoleTestSupport.h"
#include "console/Connections.h"
#include "console/StressTest.h"
#include "console/frmStress.h"
#include "shell/DevLib.h"

using namespace consoletest;
using worktest::HandshakeSocketManager;

namespace {

class Stress : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        clock = &zoltest::fakeClock();
        clock->SetNow(QDateTime(QDate(2024, 3, 4), QTime(9, 5, 6, 750)));
        HandshakeSocketManager::install();
        // Each case in its own process starts clean anyway; in one process
        // the window and its counters of the case before must go.
        if (frmStress* s = zol::Forms::IfLoaded<frmStress>())
            zol::Forms::Unload(*s);
        console::ResetStressForTest();
        libMain::gSocketGL01X.Erase();
    }
    void TearDown() override
    {
        libMain::gSocketGL01X.Erase();
        libMain::gSocketGL01.reset();
        ConsoleTest::TearDown();
    }

    frmMain& started(const QString& count)
    {
        frmMain& w = start();
        w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(count));
        return w;
    }
    void connectX(frmMain& w, bool open)
    {
        QString port = QStringLiteral("29432"), server = QStringLiteral("127.0.0.1");
        console::ConnectToGL01X(w, port, server, open);
        EXPECT_EQ(port, QStringLiteral("29432"));
        EXPECT_EQ(server, QStringLiteral("127.0.0.1"));
    }
    // Lets the queued handshake replies arrive.
    static void settle() { zoltest::settle(30); }
    // A run of the pump as a tick starts it, to its end.
    static void pumpToEnd(frmStress& s)
    {
        s.SendPendingTests();
        ASSERT_TRUE(zoltest::waitUntil([] { return !console::Stress().booSendingTests; }));
    }

    static frmStress& stress() { return zol::Forms::Instance<frmStress>(); }
    static QString cell(int row, int column) { return stress().grdResults->GetCell(row, column); }
    static QStringList column(int c, int rows)
    {
        QStringList out;
        for (int r = 1; r <= rows; ++r)
            out << cell(r, c);
        return out;
    }
    // The stress commands the fake sockets were asked to send, by instance.
    static QList<zol::FakeSocketManager::Sent> stressSent(zol::ZOLSocketManager* m)
    {
        QList<zol::FakeSocketManager::Sent> out;
        for (const auto& s : static_cast<HandshakeSocketManager*>(m)->sent)
            if (s.header.cmd == QLatin1String("02"))
                out << s;
        return out;
    }
    static int stressSentOn(long i) { return int(stressSent(libMain::gSocketGL01X[i]->SocketMgr()).size()); }
    // The server's stress reply on extra connection i.
    static void answer(long i)
    {
        auto* m = static_cast<HandshakeSocketManager*>(libMain::gSocketGL01X[i]->SocketMgr());
        m->deliver(worktest::reply("02", "02", "00"), QStringLiteral("Processed"), libMain::gSocketGL01X[i]->Handle());
    }

    zol::FakeClock* clock = nullptr;
};

const QStringList kFive{"1", "2", "3", "4", "5"};

// Runs f after n turns of the event loop: each turn posts the next, and a
// turn handles only what was posted before it began.
void afterEventPasses(int n, std::function<void()> f)
{
    QMetaObject::invokeMethod(
        qApp,
        [n, f = std::move(f)]() mutable {
            if (n <= 1)
                f();
            else
                afterEventPasses(n - 1, std::move(f));
        },
        Qt::QueuedConnection);
}

TEST_F(Stress, ZeroOnlyPausesInBothDirections)
{
    frmMain& w = started(QStringLiteral("0"));
    const QString before = results();
    for (bool open : {true, false}) {
        const qint64 t0 = clock->MonotonicMs();
        connectX(w, open);
        EXPECT_GE(clock->MonotonicMs() - t0, 500) << open;
    }
    EXPECT_EQ(zol::Forms::IfLoaded<frmStress>(), nullptr);
    EXPECT_FALSE(libMain::gSocketGL01X.IsDimensioned());
    EXPECT_TRUE(HandshakeSocketManager::script().made.isEmpty());
    EXPECT_EQ(results(), before);
}

TEST_F(Stress, FiveOpenInOneBurstWithTheirLinesAndTheWindowShown)
{
    frmMain& w = started(QStringLiteral("5"));
    QStringList captions;
    int eventsRanBetween = 0;
    bool marker = false;
    HandshakeSocketManager::script().onOpen = [&](HandshakeSocketManager&) {
        captions << (w.lblCon->isVisible() ? w.lblCon->text() : QStringLiteral("hidden"));
        eventsRanBetween += marker ? 1 : 0;
        QTimer::singleShot(0, [&] { marker = true; });
        return true;
    };
    connectX(w, true);
    for (const auto& r : reports->shown)
        ADD_FAILURE() << r.Number << " " << r.Description.toStdString() << " " << r.Procedure.toStdString() << " " << r.LineNumber;

    EXPECT_EQ(captions, (QStringList{"Connecting # 1", "Connecting # 2", "Connecting # 3", "Connecting # 4",
                                     "Connecting # 5"}));
    EXPECT_EQ(eventsRanBetween, 0);
    EXPECT_FALSE(w.lblCon->isVisible());
    ASSERT_EQ(libMain::gSocketGL01X.Count(), 5);
    for (long i = 1; i <= 5; ++i) {
        EXPECT_EQ(libMain::gSocketGL01X[i]->ConnectionNumber(), i);
        EXPECT_FALSE(libMain::gSocketGL01X[i]->ReceivedReady());  // the handshakes come later
    }
    // The pause of a second came first: the start time is after it.
    const QString start = vb::Format(libMain::gSocketGL01X[1]->ConnectTimeStart() / 1000.0, "000000.0000");
    EXPECT_TRUE(start.startsWith(QStringLiteral("03270"))) << start.toStdString();
    QString expected;
    for (int i = 1; i <= 5; ++i)
        expected += QStringLiteral("ConnectGL01Xxx idx>%1< start time>%2\r\n").arg(i).arg(start);
    EXPECT_TRUE(results().contains(expected)) << results().toStdString();

    frmStress& s = stress();
    EXPECT_TRUE(s.Visible());
    EXPECT_EQ(s.Caption(), QStringLiteral("Stress Server"));
    EXPECT_EQ(s.grdResults->RowCount(), 5);
    EXPECT_EQ(column(2, 5), QStringList(5, "true"));

    // Each handshake completes while events run; the fifth refills the grid.
    settle();
    for (long i = 1; i <= 5; ++i)
        EXPECT_TRUE(libMain::gSocketGL01X[i]->ReceivedReady());
    EXPECT_EQ(column(1, 5), kFive);
    EXPECT_EQ(column(3, 5), QStringList(5, "True"));
    EXPECT_EQ(cell(1, 4), start);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Stress, TheLastConnectionCompletingRefillsTheGridAtThatMoment)
{
    frmMain& w = started(QStringLiteral("5"));
    HandshakeSocketManager::script().onOpen = [](HandshakeSocketManager& m) { return m.number != 3; };
    connectX(w, true);
    settle();
    EXPECT_EQ(cell(3, 3), QStringLiteral("False"));
    EXPECT_EQ(cell(5, 3), QStringLiteral("True"));
    EXPECT_EQ(cell(3, 5), QStringLiteral("000000.0000"));  // no reply yet
    auto* m3 = static_cast<HandshakeSocketManager*>(libMain::gSocketGL01X[3]->SocketMgr());
    m3->deliver(worktest::reply("01", "01", "00"), QStringLiteral("0201ZASGL01"), libMain::gSocketGL01X[3]->Handle());
    m3->deliver(worktest::reply("01", "01", "01"), QStringLiteral("Connected"), libMain::gSocketGL01X[3]->Handle());
    settle();
    EXPECT_EQ(cell(3, 3), QStringLiteral("true"));
    stress().cmdRefresh->click();
    EXPECT_EQ(cell(3, 3), QStringLiteral("True"));
}

TEST_F(Stress, SendTestsAddsToWhatIsLeftAsTyped)
{
    frmMain& w = started(QStringLiteral("5"));
    HandshakeSocketManager::script().silent = true;  // nothing is sent either way
    connectX(w, true);
    frmStress& s = stress();
    struct Case {
        const char* typed;
        const char* remain;  // every row, live
    };
    const Case cases[] = {{"2", " 2"},  {"abc", " 2"}, {"-1", " 1"},  {"-1", " 0"}, {"-1", "-1"}, {"1", " 0"},
                          {"1.5", " 2"}, {"-2", " 0"},  {"2.5", " 2"}, {"-2", " 0"}, {"0.5", " 0"}, {"1.5", " 2"}};
    for (const Case& c : cases) {
        s.ztbCycles->SetText(QString::fromLatin1(c.typed));
        s.cmdSend->click();
        EXPECT_EQ(column(9, 5), QStringList(5, QString::fromLatin1(c.remain))) << c.typed;
    }
    s.cmdRefresh->click();
    EXPECT_EQ(column(9, 5), QStringList(5, "2"));
    // Nothing is sent by the button, and nothing to connections not ready.
    s.SendPendingTests();
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(stressSentOn(i), 0);
}

TEST_F(Stress, CountsStayWithinThe32BitRange)
{
    frmMain& w = started(QStringLiteral("1"));
    HandshakeSocketManager::script().silent = true;
    connectX(w, true);
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("2000000000"));
    s.cmdSend->click();
    s.cmdSend->click();
    EXPECT_EQ(console::Stress().lngTestsRemaining[1], 2147483647);
    s.ztbCycles->SetText(QStringLiteral("-5000000000"));
    s.cmdSend->click();
    EXPECT_EQ(console::Stress().lngTestsRemaining[1], -2147483647 - 1);
}

TEST_F(Stress, ThePumpKeepsOneRequestOutstandingPerConnection)
{
    frmMain& w = started(QStringLiteral("5"));
    connectX(w, true);
    settle();
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("2"));
    s.cmdSend->click();

    // Without replies the pump sends one on each and stops.
    pumpToEnd(s);
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(stressSentOn(i), 1) << i;
    EXPECT_EQ(column(7, 5), QStringList(5, "1"));
    EXPECT_EQ(column(9, 5), QStringList(5, " 1"));
    pumpToEnd(s);
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(stressSentOn(i), 1) << i;

    // The fixed test command, as the stress test sends it.
    const auto first = stressSent(libMain::gSocketGL01X[1]->SocketMgr()).first();
    const zol::CommandHeader& h = first.header;
    EXPECT_EQ(QStringList({h.Task_App, h.Task_Module, h.Task_Task, h.Database, h.RecName, h.cmd, h.OptionIn, h.status,
                           h.Encrypt, h.RecSize, h.NumRecs}),
              QStringList({"HUB", "HUB", "UTILITY", "DB", "RN", "02", "02", "00", "X", "0001", "0001"}));
    EXPECT_EQ(h.Message.size(), 7822);
    EXPECT_EQ(h.Message, QStringLiteral("the info") + QString(7800, 'X') + QStringLiteral("end of message"));
    EXPECT_EQ(first.handle, QString::number(libMain::gSocketGL01X[1]->Handle()));

    // Each reply counts, shows its time live, and frees its connection for
    // the next request; 45 ms after the send.
    clock->advanceMs(45);
    for (long i = 1; i <= 5; ++i)
        answer(i);
    settle();
    EXPECT_EQ(column(8, 5), QStringList(5, "1"));
    EXPECT_EQ(column(10, 5), QStringList(5, "000.0450"));
    pumpToEnd(s);
    EXPECT_EQ(column(9, 5), QStringList(5, " 0"));
    for (long i = 1; i <= 5; ++i) {
        answer(i);
        EXPECT_EQ(stressSentOn(i), 2) << i;
    }
    settle();
    pumpToEnd(s);
    EXPECT_EQ(column(7, 5), QStringList(5, "2"));
    EXPECT_EQ(column(8, 5), QStringList(5, "2"));
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(stressSentOn(i), 2) << i;

    s.cmdRefresh->click();
    EXPECT_EQ(column(10, 5), QStringList(5, "000000.0000"));
    EXPECT_EQ(column(9, 5), QStringList(5, "0"));
}

// The pump's caller goes on after the first pass: a tick that arrives
// inside another handler's event pass must not keep that handler beneath
// a run that lasts as long as tests are left.
TEST_F(Stress, TheRunGoesOnFromTheEventLoopAndASecondPumpReturnsAtOnce)
{
    frmMain& w = started(QStringLiteral("5"));
    connectX(w, true);
    settle();
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("3"));
    s.cmdSend->click();
    // Every send answers at once and tries a second pump, as a timer tick
    // arriving during a pass would.
    int nested = 0;
    HandshakeSocketManager::script().onSend = [&](HandshakeSocketManager& m, const QString& handle) {
        if (m.sent.last().header.cmd != QLatin1String("02"))
            return;
        ++nested;
        s.SendPendingTests();
        m.deliver(worktest::reply("02", "02", "00"), QStringLiteral("Processed"), handle.toInt());
    };
    s.SendPendingTests();
    EXPECT_EQ(nested, 5);  // the first pass only
    EXPECT_TRUE(console::Stress().booSendingTests);
    ASSERT_TRUE(zoltest::waitUntil([] { return !console::Stress().booSendingTests; }));
    // Three passes send; the fourth finds the last replies in and nothing
    // left to send.
    EXPECT_EQ(nested, 15);
    EXPECT_EQ(column(7, 5), QStringList(5, "3"));
    EXPECT_EQ(column(8, 5), QStringList(5, "3"));

    console::Stress().booSendingTests = true;
    s.cmdSend->click();
    s.SendPendingTests();
    settle();
    EXPECT_EQ(column(7, 5), QStringList(5, "3"));
}

// A reply that is not in when the pump passes again leaves its connection
// busy; that pass ends the run, and the next request waits for the next
// tick. The replies here come a few event passes after their request.
TEST_F(Stress, FiveTestsOnOneConnectionGoOutOneTickAtATime)
{
    frmMain& w = started(QStringLiteral("1"));
    connectX(w, true);
    settle();
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("5"));
    s.cmdSend->click();
    HandshakeSocketManager::script().onSend = [](HandshakeSocketManager& m, const QString& handle) {
        if (m.sent.last().header.cmd != QLatin1String("02"))
            return;
        afterEventPasses(8, [m = QPointer<HandshakeSocketManager>(&m), h = handle.toInt()] {
            if (m)
                m->deliver(worktest::reply("02", "02", "00"), QStringLiteral("Processed"), h);
        });
    };
    CSocketGL01& c = *libMain::gSocketGL01X[1];
    QList<int> sentByTick;
    for (int tick = 1; tick <= 7; ++tick) {
        clock->advanceMs(1000);
        s.Timer1_Timer();
        ASSERT_TRUE(zoltest::waitUntil([&] { return !console::Stress().booSendingTests && !c.ProcessingCMD(); }))
            << tick;
        sentByTick << stressSentOn(1);
    }
    EXPECT_EQ(sentByTick, (QList<int>{1, 2, 3, 4, 5, 5, 5}));
    EXPECT_EQ(cell(1, 8), QStringLiteral("5"));
    EXPECT_EQ(cell(1, 9), QStringLiteral(" 0"));
}

TEST_F(Stress, TheTimerSendsOnlyWhileTheWindowIsShown)
{
    frmMain& w = started(QStringLiteral("1"));
    connectX(w, true);
    settle();
    frmStress& s = stress();
    s.cmdSend->click();
    s.Hide();
    s.Timer1_Timer();
    EXPECT_EQ(stressSentOn(1), 0);
    s.Show();
    s.Timer1_Timer();
    EXPECT_EQ(stressSentOn(1), 1);
}

TEST_F(Stress, RowsWithoutTheirConnectionShowTheirCounters)
{
    frmMain& w = started(QStringLiteral("1"));
    connectX(w, true);
    settle();
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("5")));
    frmStress& s = stress();
    s.cmdRefresh->click();
    EXPECT_EQ(column(2, 5), (QStringList{"true", "false", "false", "false", "false"}));
    EXPECT_EQ(column(4, 5).mid(1), QStringList(4, QString()));
    s.cmdSend->click();
    s.SendPendingTests();
    EXPECT_EQ(column(9, 5), (QStringList{" 0", " 1", " 1", " 1", " 1"}));
    EXPECT_EQ(stressSentOn(1), 1);
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(Stress, NumberForms)
{
    EXPECT_EQ(console::LiveSeconds(45), QStringLiteral("000.0450"));
    EXPECT_EQ(console::RefillSeconds(45), QStringLiteral("000000.0450"));
    EXPECT_EQ(console::LiveSeconds(1234567.89), QStringLiteral("1234.5679"));
    EXPECT_EQ(console::RefillSeconds(86399999), QStringLiteral("086399.9990"));
    EXPECT_EQ(console::LeadingBlank(0), QStringLiteral(" 0"));
    EXPECT_EQ(console::LeadingBlank(-3), QStringLiteral("-3"));
}

TEST_F(Stress, TheConsolesOwnConnectionCountsInSlotZero)
{
    frmMain& w = started(QStringLiteral("0"));
    w.cbConnectTwice->setChecked(false);
    w.Command1->click();  // GL01, the console's own connection
    ASSERT_TRUE(libMain::gSocketGL01);
    frmStress* s = zol::Forms::IfLoaded<frmStress>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Visible());
    EXPECT_TRUE(console::Stress().booConnectSucceeded[0]);
    EXPECT_EQ(s->grdResults->RowCount(), 0);

    auto* m = static_cast<HandshakeSocketManager*>(libMain::gSocketGL01->SocketMgr());
    const QString shown = results();
    m->deliver(worktest::reply("02", "02", "00"), QStringLiteral("Processed"), libMain::gSocketGL01->Handle());
    settle();
    EXPECT_EQ(console::Stress().lngRequestsProcessed[0], 1);
    EXPECT_EQ(results(), shown);
}

TEST_F(Stress, ReleaseEmptiesTheEntriesAndLeavesTheWindow)
{
    frmMain& w = started(QStringLiteral("5"));
    // Before any open: quietly.
    connectX(w, false);
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_FALSE(libMain::gSocketGL01X.IsDimensioned());

    connectX(w, true);
    settle();
    connectX(w, false);
    ASSERT_EQ(libMain::gSocketGL01X.Count(), 5);
    for (long i = 1; i <= 5; ++i)
        EXPECT_FALSE(libMain::gSocketGL01X[i]) << i;
    EXPECT_TRUE(stress().Visible());
    EXPECT_EQ(HandshakeSocketManager::script().made.size(), 0);
    // Still counted and shown: the rows keep their counters.
    stress().cmdRefresh->click();
    EXPECT_EQ(column(3, 5), QStringList(5, "True"));

    // More selected than the set holds: the release stops quietly.
    connectX(w, true);
    w.cmdGLConnects->setCurrentIndex(w.cmdGLConnects->findText(QStringLiteral("10")));
    connectX(w, false);
    EXPECT_TRUE(reports->shown.isEmpty());
    EXPECT_EQ(HandshakeSocketManager::script().made.size(), 0);
}

TEST_F(Stress, ClosingTheWindowKeepsItsCounters)
{
    frmMain& w = started(QStringLiteral("5"));
    connectX(w, true);
    settle();
    stress().close();
    QCoreApplication::processEvents();
    EXPECT_EQ(zol::Forms::IfLoaded<frmStress>(), nullptr);
    // The next notification loads it again, hidden, with the same counts.
    zol::Forms::Instance<frmStress>().ConnectRequest(2);
    frmStress* s = zol::Forms::IfLoaded<frmStress>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Visible());
    s->cmdRefresh->click();
    EXPECT_EQ(column(3, 5), QStringList(5, "True"));
}

TEST_F(Stress, HandlerErrorsBecomeAStatusLine)
{
    frmMain& w = started(QStringLiteral("1"));
    DevLib::gDiagLevel = 0;
    connectX(w, true);
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("1E400"));  // too large a number: 6
    s.cmdSend->click();
    const QStringList lines = worktest::statusTexts();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("frmStress cmdSend_Click error 6")))
        << lines.last().toStdString();
    EXPECT_TRUE(reports->shown.isEmpty());
}

}  // namespace

// Counters written as they change hold back the grid's repaints, which must
// come back by themselves shortly after, whether or not a pump runs.
TEST_F(Stress, LiveCountersRepaintTheGridShortlyAfterTheyChange)
{
    frmMain& w = started(QStringLiteral("5"));
    connectX(w, true);
    settle();
    zol::ZOLDataGrid* grid = stress().grdResults;
    ASSERT_TRUE(zoltest::waitUntil([&] { return grid->updatesEnabled(); }));
    stress().RequestSent(2);
    EXPECT_FALSE(grid->updatesEnabled());        // held back until the next repaint
    EXPECT_EQ(cell(2, 7), QStringLiteral("1"));  // the value itself is there at once
    EXPECT_TRUE(zoltest::waitUntil([&] { return grid->updatesEnabled(); }));
}
