#pragma once
// The stress window "Stress Server": one grid row per extra GL01
// connection, "Send Test(s)" that adds test requests to every connection,
// "Refresh Grid", and a one-second timer whose send pump puts the fixed
// test command on every ready connection that has tests left, at most one
// outstanding per connection; a connection the server has closed gets none,
// and a send that could not happen is not counted. The pump passes again
// while its passes send and stops at a pass that finds nothing to send; the
// next tick starts it again.
//
// The per-connection counters (slot 0 the console's own GL01 connection,
// 1 to 1000 the extra ones) live as long as the program: closing the window
// unloads it, and the next notification loads a fresh one, hidden, that
// shows the same counts. The four notifications are called on
// zol::Forms::Instance<frmStress>(); each loads the window, hidden, at its
// first use of the grid. A connection number without a slot raises 9.
//
// Rows for connections that do not exist (the list was changed, or the
// connections were released while the window stays) show their counters;
// the pump, "Send Test(s)" sends nothing on them and their times stay empty.
// Errors of the window's own handlers (timer, buttons, grid events, load,
// resize) become a level-0 status line and the window goes on.

#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

#include "platform/controls/Forms.h"
#include "platform/controls/ZOLDataGrid.h"
#include "runtime/Runtime.h"
#include "runtime/ProgramState.h"

class QPushButton;

namespace zol {
class ZOLTextBox;
class ZOLTimer;
}  // namespace zol

class CSocketGL01;

namespace console {

// The counters of the stress window, kept for the whole run.
struct StressCounters {
    static constexpr long Slots = 1001;
    vb::VbArray<bool> booConnectRequested{0, Slots - 1};
    vb::VbArray<bool> booConnectSucceeded{0, Slots - 1};
    vb::VbArray<qint32> lngRequestsSent{0, Slots - 1};
    vb::VbArray<qint32> lngRequestsProcessed{0, Slots - 1};
    vb::VbArray<double> RequestSentTime{0, Slots - 1};  // time of day, ms
    vb::VbArray<double> ProcessTime{0, Slots - 1};      // ms
    vb::VbArray<qint32> lngTestsRemaining{0, Slots - 1};
    // The send pump is running.
    bool booSendingTests = false;
};
StressCounters& Stress();
// Sends the stress command on the connection: the stress test's header with
// the encryption flag and message given.
void SendStressCommand(CSocketGL01& o, const QString& encrypt, const QString& message);
// Back to zero and False, after every test.
void ResetStressForTest();
inline const zol::ProgramState::Registrar stressReset{zol::ProgramState::Stage::Hooks, &ResetStressForTest};

// The count selected in "Additional GL Connects", read afresh: the item's
// leading number (0 for none).
double StressCount();
// That count as the last connection number of a loop: the nearest whole
// number (a half to the even one), never above the last counter slot.
long StressLast();
// Extra connection i, or null when the set does not hold it.
CSocketGL01* StressConnection(long i);

// The two number forms of the grid: times in seconds after a refill
// ("#000000.0000") and live ("#000.0000"), and the leading-blank count.
QString RefillSeconds(double ms);
QString LiveSeconds(double ms);
QString LeadingBlank(qint32 count);
// The 7,822-character message of a test request.
QString StressMessage();

}  // namespace console

class frmStress : public zol::FormBase {
    Q_OBJECT
public:
    frmStress();
    ~frmStress() override;

    // ---- Notifications -------------------------------------------------------------

    void ConnectRequest(long idx);
    void ConnectSucceed(long idx);
    void RequestSent(long idx);
    void RequestProcessed(long idx);

    // ---- Handlers ------------------------------------------------------------------

    void cmdRefresh_Click();
    void cmdSend_Click();
    void Timer1_Timer();
    // The send pump; returns at once while it runs already. Its first pass
    // runs here and each pass that sent leaves the next to the event loop,
    // so the caller goes on while the run lasts.
    void SendPendingTests();
    void grdResults_FetchColumnSetup(int& ColumnNumber, QString& ColName, bool& DisplayOnly);
    void grdResults_FetchCellValue(int ColumnNumber);

    // ---- Controls ------------------------------------------------------------------

    zol::ZOLTimer* Timer1 = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdSend = nullptr;
    zol::ZOLTextBox* ztbCycles = nullptr;
    zol::ZOLTextBox* ztbMaxTime = nullptr;
    zol::ZOLDataGrid* grdResults = nullptr;

protected:
    void Form_Load() override;
    void Form_Resize() override;

private:
    void buildControls();
    // The grid of the loaded window, loading it first.
    static zol::ZOLDataGrid& grid();
    // The same, for a counter written as it changes: its repaint waits, with
    // the other counters', for the next of a few repaints a second.
    static zol::ZOLDataGrid& liveGrid();
    bool m_repaintDue = false;
    // One pass of the pump, which schedules the next while it sends.
    static void pumpPass(QPointer<frmStress> self, std::shared_ptr<const QString> message);
    // Sends on every ready connection with tests left and none outstanding
    // that the server has not closed; true when it sent. A send that raised
    // is not counted; the first such error comes back in `failed`.
    bool sendToReady(const QString& message, std::optional<vb::AppError>& failed);
    // Runs a handler: an error becomes a status line.
    static void handled(const char* handler, const std::function<void()>& f);
};
