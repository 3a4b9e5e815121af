// The stress test: the extra GL01 connections opened and released from the
// console window, and the stress window's counters, grid and send pump,
// against a socket manager that plays the server's handshake.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "support/OutputLines.h"
#include "support/SeamFakes.h"
#include "support/TestEnv.h"
#include "support/X11Display.h"
#include "support/WaitUntil.h"
#include "platform/controls/ZOLDataGrid.h"
#include "platform/kernel/ZOLTimer.h"
#include "CommandWorkSupport.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "console/ConsoleTestSupport.h"
#include "console/Connections.h"
#include "console/StressTest.h"
#include "console/frmStress.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"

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

// An open of the burst that fails, for what the session or the servers can
// cause (no server or port from the session, a port that is none, the
// descriptors running short as the connections mount up), is reported once
// by the trap. The burst stops there: the next open would meet the same
// failure, and the trap ends the program on a repeat. The window is not
// shown; the connections opened before complete their handshakes, and the
// release takes every connection the burst made.
TEST_F(Stress, TheBurstLeavesAtTheFirstOpenThatFailsReportsItOnceAndTheReleaseTakesWhatItOpened)
{
    frmMain& w = started(QStringLiteral("5"));
    struct Case {
        const char* name;
        const char* port;
        const char* server;
        long refusedOpen;  // the socket manager refuses this open (from 1), 0 none
        long raised;       // its error
        long failing;      // the connection whose open fails
        const char* description;
    } cases[] = {
        {"no server from the session", "29432", "", 0, 0, 1, "Server not specified."},
        {"no port from the session", "", "127.0.0.1", 0, 0, 1, "Port not specified."},
        {"a port that is none", "abc", "127.0.0.1", 1, zol::sockerr::BadArgument, 1,
         "The port \"abc\" is not a port number (1 to 65535)."},
        {"descriptors short at the third", "29432", "127.0.0.1", 3, zol::sockerr::NoDescriptors, 3,
         "no descriptor to spare."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modZiveVizu::forgetTrappedErrors();
        reports->shown.clear();
        HandshakeSocketManager::install();
        int opens = 0;
        HandshakeSocketManager::script().onOpen = [&](HandshakeSocketManager&) {
            if (++opens == c.refusedOpen)
                vb::Raise(c.raised, QStringLiteral("ZOLSocketManager.OpenConnection"),
                          QStringLiteral("Could not open a connection: ") + QString::fromLatin1(c.description));
            return true;
        };
        QString port = QString::fromLatin1(c.port), server = QString::fromLatin1(c.server);
        bool open = true;
        console::ConnectToGL01X(w, port, server, open);
        settle();

        EXPECT_EQ(opens, c.refusedOpen);
        EXPECT_EQ(end.calls, 0);
        ASSERT_EQ(reports->shown.size(), 1);
        EXPECT_TRUE(reports->shown[0].Description.endsWith(QLatin1String(c.description)))
            << reports->shown[0].Description.toStdString();
        for (long i = 1; i < c.failing; ++i)
            EXPECT_TRUE(libMain::gSocketGL01X[i]->ReceivedReady()) << i;
        ASSERT_TRUE(libMain::gSocketGL01X[c.failing]);
        EXPECT_EQ(libMain::gSocketGL01X[c.failing]->Handle(), 0);
        for (long i = c.failing + 1; i <= 5; ++i)
            EXPECT_FALSE(libMain::gSocketGL01X[i]) << i;
        EXPECT_FALSE(stress().Visible());

        open = false;
        console::ConnectToGL01X(w, port, server, open);
        for (long i = 1; i <= 5; ++i)
            EXPECT_FALSE(libMain::gSocketGL01X[i]) << i;
        EXPECT_TRUE(HandshakeSocketManager::script().made.isEmpty());
        EXPECT_EQ(reports->shown.size(), 1);
    }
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

// The server closed some of the connections (an idle limit, a restart) and
// reported it: the pump passes them by without counting a send, the other
// rows get all their tests in one tick, and no error is told. A send that
// fails because the end has not been reported yet is not counted either.
TEST_F(Stress, ConnectionsTheServerClosedGetNoTestAndHoldUpNoOther)
{
    frmMain& w = started(QStringLiteral("5"));
    connectX(w, true);
    settle();
    DevLib::gDiagLevel = 0;
    for (long i : {2L, 4L}) {
        auto* m = static_cast<HandshakeSocketManager*>(libMain::gSocketGL01X[i]->SocketMgr());
        m->deliverError(zol::sockerr::PeerClosed, QStringLiteral("The connection ended: the server closed it."),
                        libMain::gSocketGL01X[i]->Handle());
    }
    settle();
    ASSERT_TRUE(libMain::gSocketGL01X[2]->ConnectionEnded());
    // As the real socket manager does, a send on an ended connection raises;
    // every other send is answered at once.
    HandshakeSocketManager::script().onSend = [](HandshakeSocketManager& m, const QString& handle) {
        if (m.Ended(handle.toInt()))
            vb::Raise(zol::sockerr::NotConnected, QStringLiteral("Send_To_Server"),
                      QStringLiteral("The connection is closed; nothing was sent."));
        m.deliver(worktest::reply("02", "02", "00"), QStringLiteral("Processed"), handle.toInt());
    };
    frmStress& s = stress();
    s.ztbCycles->SetText(QStringLiteral("3"));
    s.cmdSend->click();
    const int linesBefore = int(worktest::statusTexts().size());

    emit s.Timer1->Tick();  // as the window's timer ticks
    ASSERT_TRUE(zoltest::waitUntil([] { return !console::Stress().booSendingTests; }));
    EXPECT_EQ(column(7, 5), (QStringList{"3", "0", "3", "0", "3"}));
    EXPECT_EQ(column(8, 5), (QStringList{"3", "0", "3", "0", "3"}));
    EXPECT_EQ(column(9, 5), (QStringList{" 0", " 3", " 0", " 3", " 0"}));
    EXPECT_EQ(stressSentOn(2), 0);
    EXPECT_EQ(int(worktest::statusTexts().size()), linesBefore);

    // Connection 5's send fails (closed, its end not yet reported): that
    // send is not counted and the error is told once.
    s.cmdSend->click();
    static_cast<HandshakeSocketManager*>(libMain::gSocketGL01X[5]->SocketMgr())
        ->failNext.insert(QStringLiteral("Send_To_Server"),
                          vb::AppError(zol::sockerr::NotConnected, QStringLiteral("Send_To_Server"),
                                       QStringLiteral("The connection is closed; nothing was sent.")));
    emit s.Timer1->Tick();
    ASSERT_TRUE(zoltest::waitUntil([] { return !console::Stress().booSendingTests; }));
    // The failed send is tried again in the next pass.
    EXPECT_EQ(column(7, 5), (QStringList{"6", "0", "6", "0", "6"}));
    EXPECT_EQ(stressSentOn(5), 6);
    EXPECT_EQ(cell(5, 8), QStringLiteral("6"));
    const QStringList lines = worktest::statusTexts().mid(linesBefore);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("frmStress "))) << lines[0].toStdString();
    EXPECT_TRUE(reports->shown.isEmpty());
}

// While a run writes the counters of many rows, only the cells hold back
// their repaints: the scroll bar, the headings and their corner stay drawn,
// and a click on the scroll bar moves the grid.
TEST_F(Stress, DuringARunOnlyTheCellsHoldBackAndTheScrollBarWorks)
{
    frmMain& w = started(QStringLiteral("100"));
    connectX(w, true);
    settle();
    frmStress& s = stress();
    ASSERT_TRUE(s.Visible());
    s.cmdSend->click();
    s.SendPendingTests();  // one request out on each of the hundred

    QTableView* view = s.grdResults->view();
    QWidget* cells = view->viewport();
    ASSERT_FALSE(cells->updatesEnabled());
    EXPECT_TRUE(s.grdResults->updatesEnabled());
    for (QWidget* part : view->findChildren<QWidget*>()) {
        if (part != cells && !cells->isAncestorOf(part)) {
            EXPECT_TRUE(part->updatesEnabled()) << part->metaObject()->className();
        }
    }
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->isEnabled());
    ASSERT_EQ(bar->value(), 0);
    ASSERT_EQ(view->rowAt(0), 0);

    // A click in the groove below the handle pages down.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 5));
    EXPECT_GT(bar->value(), 0);
    EXPECT_GT(view->rowAt(0), 0);
    EXPECT_TRUE(zoltest::waitUntil([&] { return cells->updatesEnabled(); }));
}

// On a 1280 x 1024 screen the stress window's design place (left 664, 830
// wide) would put its right columns and scroll bar past the edge: its frame
// is moved in until it lies wholly on the screen, keeping its top. The
// status window fits at its design place and stays there. Under a real
// window manager; the windows run in a child process of this test, which
// looks at the screen.
TEST_F(Stress, AWindowThatWouldStandOffTheScreenIsMovedOnAndOneThatFitsStays)
{
    const QString kStatusTitle = QStringLiteral("ZOLServerTest");
    if (const QString folder = qEnvironmentVariable("ZOL_STRESS_PLACEMENT_FOLDER"); !folder.isEmpty()) {
        frmStatus& status = zol::Forms::Get<frmStatus>();
        status.SetCaption(kStatusTitle);
        status.Show();
        frmMain& w = started(QStringLiteral("5"));
        connectX(w, true);  // shows the stress window
        ASSERT_TRUE(
            zoltest::waitUntil([&] { return QFile::exists(folder + QStringLiteral("/done")); }, zoltest::kHangLimitMs));
        return;
    }

    const QRect screen(0, 0, 1280, 1024);
    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(screen.size()); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString folder = zoltest::makeDir(QStringLiteral("stress-placement"));
    QProcess child;
    zoltest::dieWithTest(child);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("ZOL_STRESS_PLACEMENT_FOLDER"), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(
                     ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                 QStringLiteral(".") +
                 QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    ASSERT_TRUE(child.waitForStarted(zoltest::kHangLimitMs));

    // Framed by the window manager (the inner area below the title bar) and
    // standing where the test wants it.
    const auto framedSo = [&](const QString& title, const std::function<bool(QRect)>& wanted) {
        std::optional<zoltest::X11Display::Placement> p;
        const bool there = zoltest::waitUntil(
            [&] {
                p = x.placement(title);
                return p && p->inner.top() > p->frame.top() && wanted(p->frame);
            },
            zoltest::kHangLimitMs);
        if (!there && p)
            ADD_FAILURE() << title.toStdString() << ": frame at " << p->frame.x() << "," << p->frame.y() << ", "
                          << p->frame.width() << " x " << p->frame.height();
        return there;
    };
    EXPECT_TRUE(framedSo(QStringLiteral("Stress Server"), [&](QRect frame) {
        return screen.contains(frame) && frame.top() == zol::TwipsToPixels(2070);
    }));
    EXPECT_TRUE(framedSo(kStatusTitle, [](QRect frame) {
        return frame.topLeft() == QPoint(zol::TwipsToPixels(1740), zol::TwipsToPixels(2235));
    }));
    zoltest::writeFile(folder + QStringLiteral("/done"), "go");

    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(zoltest::kHangLimitMs);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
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
    QWidget* cells = stress().grdResults->view()->viewport();
    ASSERT_TRUE(zoltest::waitUntil([&] { return cells->updatesEnabled(); }));
    stress().RequestSent(2);
    EXPECT_FALSE(cells->updatesEnabled());       // held back until the next repaint
    EXPECT_EQ(cell(2, 7), QStringLiteral("1"));  // the value itself is there at once
    EXPECT_TRUE(zoltest::waitUntil([&] { return cells->updatesEnabled(); }));
}

// A connect that opens the stress window brings the console back in front
// and active: the window manager's active window is the console, and the
// next key typed (F12, disconnect) reaches it. Under a real window manager;
// the console runs in a child process of this test, which types the keys as
// a keyboard does and looks at the screen.
TEST_F(Stress, AfterAConnectThatShowsTheStressWindowTheConsoleHasTheKeyboard)
{
    constexpr int kLimitMs = zoltest::kHangLimitMs;
    const QString kTitle = QStringLiteral("ZOL Server Test");
    if (const QString folder = qEnvironmentVariable("ZOL_STRESS_FOCUS_FOLDER"); !folder.isEmpty()) {
        frmMain& w = started(QStringLiteral("5"));
        w.cbConnectTwice->setChecked(false);
        const auto say = [](const char* what) {
            std::printf("%s\n", what);
            std::fflush(stdout);
        };
        say("ready");
        const auto connectedIs = [&](bool connected) {
            return zoltest::waitUntil(
                [&] {
                    return libMain::booGL01Connected == connected && w.Command1->isEnabled() &&
                           !QApplication::activePopupWidget();
                },
                kLimitMs);
        };
        ASSERT_TRUE(connectedIs(true));
        say("connected");
        ASSERT_TRUE(connectedIs(false));
        say("disconnected");
        ASSERT_TRUE(zoltest::waitUntil([&] { return QFile::exists(folder + QStringLiteral("/done")); }, kLimitMs));
        return;
    }

    zoltest::X11Display x;
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool to type keys with";
    const QString folder = zoltest::makeDir(QStringLiteral("stress-focus"));
    QProcess child;
    ASSERT_TRUE(x.startThisTestAgain(child, QStringLiteral("ZOL_STRESS_FOCUS_FOLDER"), folder));
    QByteArray out;
    const auto childSaid = [&](const QString& line) { return zoltest::waitForLine(child, out, line, kLimitMs); };

    ASSERT_TRUE(childSaid(QStringLiteral("ready"))) << out.toStdString();
    // The user works in the console (as a click on it makes it active).
    ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(kTitle); }, kLimitMs));
    ASSERT_TRUE(x.requestActivate(kTitle));
    ASSERT_TRUE(zoltest::waitUntil([&] { return x.isActive(kTitle); }, kLimitMs));
    ASSERT_TRUE(x.typeKeyAtFocus(QStringLiteral("F12")));
    ASSERT_TRUE(childSaid(QStringLiteral("connected"))) << out.toStdString();
    // The window manager maps the stress window in its own time.
    ASSERT_TRUE(zoltest::waitUntil([&] { return x.windowShown(QStringLiteral("Stress Server")); }, kLimitMs));

    EXPECT_TRUE(zoltest::waitUntil([&] { return x.isActive(kTitle); }, kLimitMs))
        << "the stress window keeps the keyboard";
    EXPECT_TRUE(x.stackedAbove(kTitle, QStringLiteral("Stress Server")));
    ASSERT_TRUE(x.typeKeyAtFocus(QStringLiteral("F12")));
    EXPECT_TRUE(childSaid(QStringLiteral("disconnected"))) << out.toStdString();

    zoltest::writeFile(folder + QStringLiteral("/done"), "go");
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(kLimitMs);
    out += child.readAllStandardOutput();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}
