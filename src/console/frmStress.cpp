#include "console/frmStress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "connection/ConsoleLink.h"
#include "platform/controls/ZOLControls.h"
#include "platform/kernel/ZOLTimer.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using zol::PlaceTwips;

namespace console {

namespace {

constexpr double kDayMs = 86400000.0;
constexpr int kTickMs = 1000;
constexpr qint64 kRepaintMs = 100;

// Column headings, 1 to 10.
const char* const kHeadings[] = {"#",          "Cnct Req",     "Cnct Comp", "Cnct Start", "Cnct Resp",
                                 "Cnct Time",  "Request Sent", "Processed", "Remain",     "Process Time"};
constexpr int kColumns = 10;

StressCounters*& counters()
{
    static StressCounters* c = new StressCounters;  // lives to the end of the process
    return c;
}

qint32 clamp32(double v)
{
    constexpr double lo = std::numeric_limits<qint32>::min();
    constexpr double hi = std::numeric_limits<qint32>::max();
    return static_cast<qint32>(std::clamp(v, lo, hi));
}

double clockMs()
{
    return zol::TheClock().Timer() * 1000.0;
}

}  // namespace

StressCounters& Stress()
{
    return *counters();
}

void ResetStressForTest()
{
    delete counters();
    counters() = new StressCounters;
}

double StressCount()
{
    return vb::Val(connection::console().GLConnects());
}

long StressLast()
{
    const double n = std::nearbyint(StressCount());  // halves to even
    return static_cast<long>(std::min(n, double(connection::ConsoleLink::MaxConnection)));
}

CSocketGL01* StressConnection(long i)
{
    const auto& set = libMain::gSocketGL01X;
    if (!set.IsDimensioned() || i < set.LBound() || i > set.UBound())
        return nullptr;
    return set[i].get();
}

QString RefillSeconds(double ms)
{
    return vb::Format(ms / 1000.0, QStringLiteral("#000000.0000"));
}

QString LiveSeconds(double ms)
{
    return vb::Format(ms / 1000.0, QStringLiteral("#000.0000"));
}

QString LeadingBlank(qint32 count)
{
    return vb::Str(double(count));
}

QString StressMessage()
{
    return QStringLiteral("the info") + QString(7800, QLatin1Char('X')) + QStringLiteral("end of message");
}

}  // namespace console

using console::Stress;

frmStress::frmStress() : FormBase(QStringLiteral("frmStress"))
{
    buildControls();
}

frmStress::~frmStress() = default;

void frmStress::buildControls()
{
    FormBase::SetCaption(QStringLiteral("Stress Server"));
    resize(zol::TwipsToPixels(12450), zol::TwipsToPixels(11445));
    Move(9960, 2070);

    Timer1 = new zol::ZOLTimer(this);
    Timer1->SetEnabled(false);  // from load on
    Timer1->SetInterval(console::kTickMs);

    cmdRefresh = new QPushButton(QStringLiteral("Refresh Grid"), this);
    PlaceTwips(cmdRefresh, 0, 60, 1875, 435);
    cmdSend = new QPushButton(QStringLiteral("Send Test(s)"), this);
    PlaceTwips(cmdSend, 2160, 60, 1875, 435);

    // Captions fitted to their text, in black.
    ztbCycles = new zol::ZOLTextBox(this);
    ztbCycles->SetCaption(QStringLiteral("How Many Tests"));
    PlaceTwips(ztbCycles, 4080, 120, 2310, 315);
    ztbCycles->SetText(QStringLiteral("1"));
    // Read by nothing: the pump has no time limit of its own.
    ztbMaxTime = new zol::ZOLTextBox(this);
    ztbMaxTime->SetCaption(QStringLiteral("Max Seconds to wait"));
    PlaceTwips(ztbMaxTime, 6600, 120, 2310, 315);
    ztbMaxTime->SetText(QStringLiteral("20"));

    grdResults = new zol::ZOLDataGrid(this);
    PlaceTwips(grdResults, 0, 840, 12435, 10575);
    grdResults->SetChangeCellOnRightClick(true);
    QFont cells(QStringLiteral("Tahoma"));
    cells.setPointSizeF(8.25);
    grdResults->SetGridFont(cells);
    QFont header = cells;
    header.setBold(true);
    grdResults->SetHeaderFont(header);

    connect(Timer1, &zol::ZOLTimer::Tick, this, [this] { handled("Timer1_Timer", [this] { Timer1_Timer(); }); });
    connect(cmdRefresh, &QPushButton::clicked, this,
            [this] { handled("cmdRefresh_Click", [this] { cmdRefresh_Click(); }); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { handled("cmdSend_Click", [this] { cmdSend_Click(); }); });
    connect(grdResults, &zol::ZOLDataGrid::FetchColumnSetup, this,
            [this](int& ColumnNumber, QString& ColName, zol::FieldControlType&, QString&, zol::FieldControlAlign&,
                   bool&, bool& DisplayOnly, short&, short&, bool&, bool&, QString&, zol::ZOLCollectionPtr&) {
                handled("grdResults_FetchColumnSetup",
                        [&] { grdResults_FetchColumnSetup(ColumnNumber, ColName, DisplayOnly); });
            });
    connect(grdResults, &zol::ZOLDataGrid::FetchCellValue, this, [this](int ColumnNumber) {
        handled("grdResults_FetchCellValue", [&] { grdResults_FetchCellValue(ColumnNumber); });
    });
}

void frmStress::handled(const char* handler, const std::function<void()>& f)
{
    zol::Guarded([&] {
        try {
            f();
        } catch (const vb::AppError& e) {
            modZiveVizu::ignoring([&] {
                zol::Forms::Get<frmStatus>().Add_status(0, QStringLiteral("frmStress ") + QLatin1String(handler) +
                                                               QStringLiteral(" error ") + QString::number(e.Number) +
                                                               QStringLiteral(" ") + e.Description);
            });
        }
    });
}

zol::ZOLDataGrid& frmStress::grid()
{
    return *zol::Forms::Get<frmStress>().grdResults;
}

// Hundreds of connections change their counters many times a second, and
// each pass of the event loop would repaint the cells changed since the last
// one, costing more than the handling of the replies itself. The cells'
// repaints are held back instead and the cells are repainted whole a few
// times a second. Only the cells' area holds back: the scroll bars, the
// headings and their corner stay drawn, so the user can see and use them
// while a run lasts.
zol::ZOLDataGrid& frmStress::liveGrid()
{
    frmStress& w = zol::Forms::Get<frmStress>();
    if (!w.m_repaintDue) {
        w.m_repaintDue = true;
        QWidget* cells = w.grdResults->view()->viewport();
        cells->setUpdatesEnabled(false);
        QTimer::singleShot(console::kRepaintMs, &w, [&w, cells] {
            w.m_repaintDue = false;
            cells->setUpdatesEnabled(true);
        });
    }
    return *w.grdResults;
}

// ---- Load and resize -------------------------------------------------------------------------

void frmStress::Form_Load()
{
    Timer1->SetEnabled(true);
    handled("Form_Load", [this] { grdResults->SetRowCount(int(std::clamp(console::StressLast(), 0L, 1000L))); });
}

void frmStress::Form_Resize()
{
    handled("Form_Resize", [this] {
        if (isMinimized() || isMaximized())
            return;
        // The outer size, as the rule measures it; a window too small for
        // the rule leaves the grid at no size rather than a negative one.
        const QSize outer = OuterSize();
        const int height = zol::PixelsToTwips(outer.height()) - 2000;
        const int width = zol::PixelsToTwips(outer.width()) - 500;
        grdResults->resize(grdResults->width(), zol::TwipsToPixels(std::max(height, 0)));
        grdResults->resize(zol::TwipsToPixels(std::max(width, 0)), grdResults->height());
    });
}

// ---- Notifications ---------------------------------------------------------------------------

void frmStress::ConnectRequest(long idx)
{
    Stress().booConnectRequested[idx] = true;
    liveGrid().SetCell(int(idx), 2, QStringLiteral("true"));
}

void frmStress::ConnectSucceed(long idx)
{
    Stress().booConnectSucceeded[idx] = true;
    liveGrid().SetCell(int(idx), 3, QStringLiteral("true"));
    // The last connection refills the whole grid, whether or not the ones
    // before it have completed.
    if (console::StressCount() == double(idx)) {
        QCoreApplication::processEvents();
        zol::Forms::Get<frmStress>().cmdRefresh_Click();
    }
}

void frmStress::RequestSent(long idx)
{
    auto& s = Stress();
    s.lngRequestsSent[idx] = console::clamp32(double(s.lngRequestsSent[idx]) + 1);
    liveGrid().SetCell(int(idx), 7, s.lngRequestsSent[idx]);
    s.RequestSentTime[idx] = console::clockMs();
}

void frmStress::RequestProcessed(long idx)
{
    auto& s = Stress();
    s.lngRequestsProcessed[idx] = console::clamp32(double(s.lngRequestsProcessed[idx]) + 1);
    double took = console::clockMs() - s.RequestSentTime[idx];
    // Sent before midnight, answered after it.
    if (took < 0)
        took += console::kDayMs;
    s.ProcessTime[idx] = took;
    zol::ZOLDataGrid& g = liveGrid();
    g.SetCell(int(idx), 8, s.lngRequestsProcessed[idx]);
    g.SetCell(int(idx), 10, console::LiveSeconds(took));
}

// ---- Buttons and timer -----------------------------------------------------------------------

void frmStress::cmdRefresh_Click()
{
    grid().Reload(console::kColumns + 1, int(std::clamp(console::StressLast(), 0L, 1000L)));
}

void frmStress::cmdSend_Click()
{
    auto& s = Stress();
    const long n = console::StressLast();
    for (long i = 1; i <= n; ++i) {
        const double cycles = vb::Val(ztbCycles->Text());
        // The nearest whole count, a half to the even one, kept within the
        // 32-bit range.
        s.lngTestsRemaining[i] = console::clamp32(std::nearbyint(double(s.lngTestsRemaining[i]) + cycles));
        grid().SetCell(int(i), 9, console::LeadingBlank(s.lngTestsRemaining[i]));
    }
}

void frmStress::Timer1_Timer()
{
    if (Visible())
        SendPendingTests();
}

void frmStress::SendPendingTests()
{
    auto& s = Stress();
    if (s.booSendingTests)
        return;
    s.booSendingTests = true;
    // The fill is built once per run.
    pumpPass(QPointer<frmStress>(this), std::make_shared<const QString>(console::StressMessage()));
}

// A pass lets pending events run once (replies and clicks come in here),
// then sends on every connection that is free for it. A pass that sent is
// followed by another; one that finds every connection busy, not ready or
// without tests left ends the run until the next tick, so a connection
// whose reply is not in by then waits for that tick.
//
// The next pass is handed to the event loop rather than run from here: a
// tick can arrive inside another handler's event pass (a connect's pause,
// the splash of a settings answer), and a run of hundreds of connections
// lasts minutes; that handler must go on and return meanwhile.
void frmStress::pumpPass(QPointer<frmStress> self, std::shared_ptr<const QString> message)
{
    bool again = false;
    struct End {
        const bool& again;
        ~End()
        {
            if (!again)
                Stress().booSendingTests = false;
        }
    } end{again};

    QCoreApplication::processEvents();
    // Closed meanwhile: its next load starts its own pump.
    if (!self || !self->IsLoaded())
        return;
    std::optional<vb::AppError> failed;
    if (self->sendToReady(*message, failed)) {
        QMetaObject::invokeMethod(
            qApp, [self, message] { handled("SendPendingTests", [&] { pumpPass(self, message); }); },
            Qt::QueuedConnection);
        again = true;
    }
    if (failed)
        throw *failed;
}

bool frmStress::sendToReady(const QString& message, std::optional<vb::AppError>& failed)
{
    auto& s = Stress();
    bool sent = false;
    const long n = console::StressLast();
    for (long i = 1; i <= n; ++i) {
        CSocketGL01* c = console::StressConnection(i);
        // A connection the server has closed (an idle limit, a restart)
        // stays in the set until the release; a send on it cannot happen.
        if (!c || c->ProcessingCMD() || !c->ReceivedReady() || s.lngTestsRemaining[i] <= 0 || c->ConnectionEnded())
            continue;
        const qint32 sentBefore = s.lngRequestsSent[i];
        const double sentTimeBefore = s.RequestSentTime[i];
        RequestSent(i);
        s.lngTestsRemaining[i] -= 1;
        liveGrid().SetCell(int(i), 9, console::LeadingBlank(s.lngTestsRemaining[i]));
        c->ProcessingCMD(true);
        try {
            console::SendStressCommand(*c, QStringLiteral("X"), message);
        } catch (const vb::AppError& e) {
            // Closed before its end was reported, or refused otherwise: the
            // row counts only what went out, and the other rows keep their
            // pace. The first such error is told once the pass is done.
            s.lngRequestsSent[i] = sentBefore;
            s.RequestSentTime[i] = sentTimeBefore;
            s.lngTestsRemaining[i] += 1;
            c->ProcessingCMD(false);
            zol::ZOLDataGrid& g = liveGrid();
            g.SetCell(int(i), 7, s.lngRequestsSent[i]);
            g.SetCell(int(i), 9, console::LeadingBlank(s.lngTestsRemaining[i]));
            if (!failed)
                failed = e;
            continue;
        }
        sent = true;
    }
    return sent;
}

void console::SendStressCommand(CSocketGL01& o, const QString& encrypt, const QString& message)
{
    zol::ZOLSocketManager* m = o.SocketMgr();
    if (!m)
        vb::Raise(vb::ErrObjectNotSet);
    m->Task_App(QStringLiteral("HUB"));
    m->Task_Module(QStringLiteral("HUB"));
    m->Task_Task(QStringLiteral("UTILITY"));
    m->Database(QStringLiteral("DB"));
    m->RecName(QStringLiteral("RN"));
    m->cmd(QStringLiteral("02"));
    m->OptionIn(QStringLiteral("02"));
    m->status(QStringLiteral("00"));
    m->Encrypt(encrypt);
    m->Message(message);
    m->RecSize(QStringLiteral("0001"));
    m->NumRecs(QStringLiteral("0001"));
    m->Send_To_Server(QString::number(o.Handle()));
}

// ---- Grid events -----------------------------------------------------------------------------

void frmStress::grdResults_FetchColumnSetup(int& ColumnNumber, QString& ColName, bool& DisplayOnly)
{
    if (ColumnNumber < 1 || ColumnNumber > console::kColumns)
        return;
    ColName = QString::fromLatin1(console::kHeadings[ColumnNumber - 1]);
    if (ColumnNumber <= 3)
        DisplayOnly = true;
}

void frmStress::grdResults_FetchCellValue(int ColumnNumber)
{
    auto& s = Stress();
    const long n = console::StressLast();
    zol::ZOLDataGrid& g = *grdResults;
    for (long i = 1; i <= n; ++i) {
        const int row = int(i);
        switch (ColumnNumber) {
        case 1: g.SetCell(row, 1, qint32(i)); break;
        case 2: g.SetCell(row, 2, s.booConnectRequested[i] ? QStringLiteral("true") : QStringLiteral("false")); break;
        case 3: g.SetCell(row, 3, s.booConnectSucceeded[i] ? QStringLiteral("True") : QStringLiteral("False")); break;
        case 4:
        case 5:
        case 6:
            // A row without its connection keeps these empty.
            if (CSocketGL01* c = console::StressConnection(i)) {
                const double ms = ColumnNumber == 4   ? c->ConnectTimeStart()
                                  : ColumnNumber == 5 ? c->ConnectTimeResponded()
                                                      : c->ConnectTimeEnd();
                g.SetCell(row, ColumnNumber, console::RefillSeconds(ms));
            }
            break;
        case 7: g.SetCell(row, 7, s.lngRequestsSent[i]); break;
        case 8: g.SetCell(row, 8, s.lngRequestsProcessed[i]); break;
        case 9: g.SetCell(row, 9, s.lngTestsRemaining[i]); break;
        case 10: g.SetCell(row, 10, console::RefillSeconds(s.ProcessTime[i])); break;
        default: return;
        }
    }
}
