// The About box's Logging and Diagnostics tabs: the tab selection, the
// logging settings of the log servers and the load tests, with the reply
// handler that their connections' replies are handed to.

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

#include "about/frmAbout.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/Seams.h"
#include "session/ZOLClass.h"
#include "shell/Wait.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {

// Both load tests return one of these as an int: DiagNotSent stops a run of all tests, and
// DiagAnswered or DiagTimedOut picks "Done" or "Timed out" for the result line.
enum DiagOutcome { DiagAnswered, DiagTimedOut, DiagNotSent };

// The 36 characters that DiagTestData repeats to build a payload of any length.
const QString kPattern = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
// Shown in a result label while its test runs; a run of all six tests sets it on every label
// before the first test starts.
const QString kProcessing = QStringLiteral("Processing...");

// Hundredths of a second, for the tests' times.
qint64 hundredths() { return zol::TheClock().MonotonicMs() / 10; }

QString grouped(long n) { return vb::Format(QVariant(static_cast<double>(n)), QStringLiteral("###,###,###")); }

// A text read as a number: the number it begins with, 0 when none.
long countOf(const QString& text) { return static_cast<long>(vb::Val(text)); }

// The index is used as the server number k for the 1-to-4 server, connection and settings arrays,
// with no translation.
int selectedServer(const zol::ZOLDropList* list) { return list->SelectedIndex(); }

}  // namespace

// Asks the session client for the logging right. Because of ignoring, a missing session or a call
// that raises gives false.
bool frmAbout::CanLog() const
{
    const auto& session = libMain::gSessionClient;
    bool can = false;
    ignoring([&] { can = session && session->booCanLog(); });
    return can;
}

// Caches the right in m_canLog, which the box click handlers use later to decide whether Set may
// be enabled.
void frmAbout::ApplyLoggingRight()
{
    // The right is enforced both ways: without it no box can be changed.
    m_canLog = CanLog();
    // Row r has a label lblLog[r], ten log boxes from index 10*(r-1) and three location boxes from
    // 3*(r-1). For example, row 2 holds chkLog 10..19 and chkLoc 3..5. A row with a blank label
    // stays disabled even with the right.
    for (int r = 1; r <= 4; ++r) {
        const bool on = m_canLog && !modZOLEXERequired::IsBlank(lblLog[r]->text());
        for (int l = 1; l <= 10; ++l)
            chkLog[10 * (r - 1) + l - 1]->setEnabled(on);
        for (int c = 1; c <= 3; ++c)
            chkLoc[3 * (r - 1) + c - 1]->setEnabled(on);
        // The All box depends only on the right, so it stays enabled for a row with a blank label.
        chkLogAll[r - 1]->setEnabled(m_canLog);
    }
    // This only ever disables Set. The box click handlers enable it again once something changes.
    if (!m_canLog)
        cmdSetLogging->setEnabled(false);
}

// ---- Tab selection ----------------------------------------------------------------------------

void frmAbout::SSTab1_Click(int PreviousTab)
{
    // A false return from any step ends the handler there. The step numbers passed to each step
    // identify where it stopped.
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub SSTab1_Click"),
             [PreviousTab] { return Args().add("PreviousTab", PreviousTab).text(); });
    const int tab = SSTab1->currentIndex();
    // All three controls are hidden first, so leaving tab 2 hides them and only tab 2 shows them.
    if (!t.step(10, [&] {
            cmdRefresh->setEnabled(false);
            ztbSearchUsersec->SetVisible(false);
            cmdList->setVisible(false);
            if (tab == 2) {
                cmdRefresh->setEnabled(true);
                ztbSearchUsersec->SetVisible(true);
                cmdList->setVisible(true);
            }
        }))
        return;
    if (tab == 3) {
        if (!t.step(20, [&] {
                // The server list is filled only the first time the tab opens. It takes the
                // non-blank entries of servers 1..4 in order.
                if (zdlServerLog->ListCount() == 0) {
                    for (int k = 1; k <= 4; ++k)
                        if (!modZOLEXERequired::IsBlank(libMain::gstrLogServers[k]))
                            zdlServerLog->AddItem(libMain::gstrLogServers[k]);
                    if (zdlServerLog->ListCount() > 0)
                        zdlServerLog->SetSelectedIndex(1);
                    else
                        fraInfo[3]->setEnabled(false);
                    // With no log server, every logging control is disabled, so nothing can be
                    // sent.
                    if (zdlServerLog->ListCount() == 0) {
                        zdlServerLog->SetEnabled(false);
                        cmdSetLogging->setEnabled(false);
                        for (QWidget* w : {static_cast<QWidget*>(fraLog), static_cast<QWidget*>(fraLoc),
                                           static_cast<QWidget*>(fraQuick)})
                            w->setEnabled(false);
                        for (auto* boxes : {&chkLog, &chkLogAll, &chkLoc})
                            for (const auto& [n, box] : *boxes)
                                box->setEnabled(false);
                    }
                }
            }))
            return;
        if (zdlServerLog->ListCount() > 0) {
            const int k = selectedServer(zdlServerLog);
            // The boxes stay hidden while the settings are fetched, so values from an earlier
            // server are not shown.
            fraLog->setVisible(false);
            bool sent = false;
            if (!t.step(30, [&] {
                    // Option 01 asks for the settings. Process_Diag stores the reply (cmd 1, opt
                    // 1, status 3) in gstrLogSettings for the selected server and ends the wait.
                    sent = SendToLogServer(k, QStringLiteral("LOGGING"), QStringLiteral("SETTINGS"),
                                           QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01"),
                                           QStringLiteral("Y"), QStringLiteral("Send me the settings "));
                }))
                return;
            // Waits only when something went out. SendToLogServer has already cleared booDiagDone,
            // so the wait ends on this request's reply or times out.
            if (sent)
                WaitForDiag(QStringLiteral("frmabout.get logging 1"));
            if (!t.step(40, [&] {
                    // Positions are 1-based for vb::Mid. Row r's log box l reads position
                    // 17+20(r-1)+l, and its location box c reads 27+20(r-1)+c. Row 1 therefore
                    // uses 18..27 and 28..30, and row 4 uses 78..87 and 88..90.
                    const QString settings = libMain::gstrLogSettings[k];
                    const auto tick = [&](QCheckBox* box, int position) {
                        box->setChecked(vb::Mid(settings, position, 1) == QLatin1String("Y"));
                    };
                    for (int r = 1; r <= 4; ++r) {
                        // In a blank row the log boxes are cleared, but the location boxes keep
                        // whatever they showed.
                        if (modZOLEXERequired::IsBlank(lblLog[r]->text())) {
                            for (int l = 1; l <= 10; ++l)
                                chkLog[10 * (r - 1) + l - 1]->setChecked(false);
                            continue;
                        }
                        for (int l = 1; l <= 10; ++l)
                            tick(chkLog[10 * (r - 1) + l - 1], 17 + 20 * (r - 1) + l);
                        for (int c = 1; c <= 3; ++c)
                            tick(chkLoc[3 * (r - 1) + c - 1], 27 + 20 * (r - 1) + c);
                    }
                    // The boxes reappear only when the form itself is enabled.
                    if (isEnabled())
                        fraLog->setVisible(true);
                }))
                return;
        }
        // Freshly loaded settings have nothing to save, so Set stays off until a box is clicked.
        if (!t.step(50, [&] {
                cmdSetLogging->setEnabled(false);
                ApplyLoggingRight();
            }))
            return;
    }
    if (tab == 4) {
        t.step(60, [&] {
            // The defaults are filled only on the first visit. 125 transactions of 8000 bytes make
            // 1,000,000 bytes, under the 4,000,000 limit that cmdDiag_Click enforces.
            if (zdlTestServer->ListCount() == 0) {
                ztbDiag[0]->SetText(QStringLiteral("125"));
                ztbDiag[1]->SetText(QStringLiteral("8000"));
                for (int k = 1; k <= 4; ++k)
                    if (!modZOLEXERequired::IsBlank(libMain::gstrLogServers[k]))
                        zdlTestServer->AddItem(libMain::gstrLogServers[k]);
                if (zdlTestServer->ListCount() > 0) {
                    zdlTestServer->SetEnabled(true);
                    zdlTestServer->SetSelectedIndex(1);
                } else {
                    fraInfo[4]->setEnabled(false);
                }
            }
            if (zdlTestServer->ListCount() == 0) {
                zdlTestServer->SetEnabled(false);
                cmdDiag[0]->setEnabled(false);
                ztbDiag[0]->SetEnabled(false);
                ztbDiag[1]->SetEnabled(false);
            }
            // This overrides the enabling above: the test frame is enabled only for a user with
            // the load-test right.
            fraInfo[4]->setEnabled(false);
            const auto& session = libMain::gSessionClient;
            bool can = false;
            ignoring([&] { can = session && session->booCanLoadTest(); });
            if (can)
                fraInfo[4]->setEnabled(true);
        });
    }
}

// ---- Logging settings -------------------------------------------------------------------------

void frmAbout::chkLog_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub chkLog_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    // A change is worth saving only if the user had the right when ApplyLoggingRight last ran.
    t.step(10, [&] { cmdSetLogging->setEnabled(m_canLog); });
}

void frmAbout::chkLoc_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub chkLoc_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    t.step(10, [&] { cmdSetLogging->setEnabled(m_canLog); });
}

void frmAbout::chkLogAll_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub chkLogAll_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    // A checked All box fills its row's ten log boxes and then unchecks itself, so it works as a
    // button. For example, Index 1 checks chkLog 10..19.
    t.step(10, [&] {
        cmdSetLogging->setEnabled(m_canLog);
        QCheckBox* all = chkLogAll.at(Index);
        if (!all->isChecked())
            return;
        for (int n = Index * 10; n <= Index * 10 + 9; ++n)
            chkLog.at(n)->setChecked(true);
        all->setChecked(false);
    });
}

void frmAbout::cmdQuick_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdQuick_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    t.step(10, [&] {
        // Disabled boxes are left alone, so blank rows and users without the right keep their
        // values.
        const auto set = [](QCheckBox* box, bool on) {
            if (box->isEnabled())
                box->setChecked(on);
        };
        // Index 0 clears and index 2 checks every enabled log and location box. Index 1 checks row
        // 2's ten log boxes and chkLoc 3, which is row 2's first location box.
        switch (Index) {
        case 0:
        case 2:
            for (const auto& [n, box] : chkLog)
                set(box, Index == 2);
            for (const auto& [n, box] : chkLoc)
                set(box, Index == 2);
            break;
        case 1:
            for (int n = 10; n <= 19; ++n)
                set(chkLog.at(n), true);
            set(chkLoc.at(3), true);
            break;
        default:
            break;
        }
    });
}

void frmAbout::cmdSetLogging_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdSetLogging_Click"), [] { return Args().text(); });
    // Only a user with the logging right changes a server's settings.
    if (!CanLog()) {
        cmdSetLogging->setEnabled(false);
        return;
    }
    // Read before the steps. The range check is in step 20.
    const int k = selectedServer(zdlServerLog);
    if (!t.step(10, [&] { cmdSetLogging->setEnabled(false); }))
        return;
    QString settings;
    if (!t.step(20, [&] {
            // Error 9 for a server number outside 1..4, before the settings array is indexed.
            if (k < 1 || k > 4)
                vb::Raise(9);
            settings = libMain::gstrLogSettings[k];
            // Every position the settings are written to must be there.
            if (settings.size() < 90)
                vb::Raise(5);
            // Everything from position 18 on is blanked, up to 400 characters, and the first 17
            // characters are kept. A 90-character string gets 73 blanks. Rows with blank labels
            // are left as spaces, not as N.
            const int blanks = std::min<int>(400, static_cast<int>(settings.size()) - 17);
            settings.replace(17, blanks, QString(blanks, QLatin1Char(' ')));
            const auto put = [&](int position, bool on) {
                // Takes a 1-based position, like the reader on tab 3. The highest position written
                // is 90, which is index 89, so the size check above covers every write.
                settings[position - 1] = on ? QLatin1Char('Y') : QLatin1Char('N');
            };
            for (int r = 1; r <= 4; ++r) {
                if (modZOLEXERequired::IsBlank(lblLog[r]->text()))
                    continue;
                for (int l = 1; l <= 10; ++l)
                    put(17 + 20 * (r - 1) + l, chkLog[10 * (r - 1) + l - 1]->isChecked());
                for (int c = 1; c <= 3; ++c)
                    put(27 + 20 * (r - 1) + c, chkLoc[3 * (r - 1) + c - 1]->isChecked());
            }
            // The local copy is updated before sending, so it holds the new settings even when no
            // reply comes.
            libMain::gstrLogSettings[k] = settings;
        }))
        return;
    bool sent = false;
    if (!t.step(30, [&] {
            // Option 02 writes the settings. Process_Diag ends the wait on a cmd 1, opt 2, status
            // 3 reply.
            sent = SendToLogServer(k, QStringLiteral("LOGGING"), QStringLiteral("SETTINGS"), QStringLiteral("01"),
                                   QStringLiteral("02"), QStringLiteral("01"), QStringLiteral("Y"), settings);
        }))
        return;
    if (sent)
        WaitForDiag(QStringLiteral("set logging"));
}

bool frmAbout::SendToLogServer(int k, const QString& taskModule, const QString& taskTask, const QString& cmd,
                               const QString& option, const QString& status, const QString& encrypt,
                               const QString& message, const QString& param61, const QString& param62)
{
    std::shared_ptr<CSocketMgr> connection;
    // An out-of-range k leaves the connection null and takes the no-connection path below.
    if (k >= 1 && k <= 4)
        connection = libMain::gobjLogConnections[k];
    zol::ZOLSocketManager* sockets = connection ? connection->SocketMgr() : nullptr;
    if (!sockets) {
        const QString name = k >= 1 && k <= 4 ? vb::Trim(libMain::gstrLogServers[k]) : QString();
        zol::MsgBox(QStringLiteral("There is no connection to the server %1: nothing was sent.").arg(name),
                    zol::vbExclamation);
        return false;
    }
    // The header fields are set on the socket manager first, then the optional parameters and the
    // message. Send_To_Server then sends them with the connection's handle as text.
    sockets->Task_App(QStringLiteral("ZUTL"));
    sockets->Task_Module(taskModule);
    sockets->Task_Task(taskTask);
    sockets->cmd(cmd);
    sockets->OptionIn(option);
    sockets->status(status);
    sockets->Encrypt(encrypt);
    // A null parameter leaves that field unset. Only the receive test passes the byte and
    // transaction counts here.
    if (!param61.isNull())
        sockets->Param6_1(param61);
    if (!param62.isNull())
        sockets->Param6_2(param62);
    sockets->Message(message);
    sockets->Send_To_Server(QString::number(connection->Handle()));
    // Cleared after every send, so a wait watches for the reply to the latest message. True means
    // only that the message was handed over, not that it was answered.
    booDiagDone = false;
    return true;
}

bool frmAbout::WaitForDiag(const QString& caption)
{
    long limit = 180;
    // Waits on booDiagDone, which Process_Diag sets. Callers treat true as answered and false as
    // timed out.
    return modZOLEXERequired::ServerResponse(booDiagDone, true, limit, nullptr, true, QStringLiteral("FRMSPLASH"),
                                             QStringLiteral("NOFORM2"), QStringLiteral("NOFORM3"),
                                             QStringLiteral("NOFORM4"), caption, false, false);
}

// ---- Load tests -------------------------------------------------------------------------------

QString frmAbout::DiagTestData(long bytes)
{
    // Zero or negative lengths give an empty payload.
    if (bytes <= 0)
        return {};
    if (bytes < 36)
        return kPattern.right(bytes);
    // Whole copies of the pattern plus its tail. For example, 8000 gives 222 copies (7992
    // characters) and then "stuvwxyz"; 10 gives "qrstuvwxyz".
    return kPattern.repeated(bytes / 36) + kPattern.right(bytes % 36);
}

void frmAbout::BuildDiagTestData()
{
    // The byte count is read as a number and rounded by CLng. Any error is swallowed, and the
    // previous payload is then kept.
    ignoring([&] { strDiagData = DiagTestData(vb::CLng(vb::Val(ztbDiag[1]->Text()))); });
}

void frmAbout::cmdDiag_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdDiag_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    // The window is enabled again on every way out, the trap's included, and
    // the boxes get the defaults back.
    struct Restore {
        frmAbout* w;
        ~Restore()
        {
            w->ztbDiag[0]->SetText(QStringLiteral("125"));
            w->ztbDiag[1]->SetText(QStringLiteral("8000"));
            w->SetEnabled(true);
        }
    } restore{this};
    // Events are processed so the disabled form is drawn before the tests block.
    SetEnabled(false);
    QCoreApplication::processEvents();

    if (!t.step(10, [&] {
            // Compared as read, fractions and all: "500.6" transactions of
            // 8000 bytes are over the limit, as 501 would be.
            const double trans = vb::Val(ztbDiag[0]->Text());
            const double bytes = vb::Val(ztbDiag[1]->Text());
            // Each box is reset on its own first, then the product is checked. For example, 10000
            // × 8000 = 80,000,000, which resets both boxes. The preset tests write their own
            // values later, inside run, so they are not held to this check.
            if (trans < 1 || trans > 10000)
                ztbDiag[0]->SetText(QStringLiteral("125"));
            if (bytes < 1 || bytes > 8000)
                ztbDiag[1]->SetText(QStringLiteral("8000"));
            if (trans * bytes > 4000000.0) {
                ztbDiag[0]->SetText(QStringLiteral("125"));
                ztbDiag[1]->SetText(QStringLiteral("8000"));
            }
        }))
        return;
    // The tests' own errors always reach the trap, also while tracing is off.
    t.arm();
    // Starting point for the "Total Seconds" that the last test of a full run reports.
    const qint64 runStart = hundredths();
    struct Test {
        int line;
        bool send;
        const char* trans;
        const char* bytes;
        const char* name;
    };
    // line is the result label's index. A null trans means the test uses whatever the boxes hold.
    const Test tests[] = {
        {0, true, nullptr, nullptr, "Send Custom"},   {1, true, "500", "8000", "Send Large"},
        {2, true, "10000", "10", "Send Many"},        {3, false, nullptr, nullptr, "Receive Custom"},
        {4, false, "500", "8000", "Receive Large"},   {5, false, "10000", "10", "Receive Many"},
    };
    // Returns false only when nothing could be sent, so a full run stops at a missing connection.
    const auto run = [&](const Test& test, bool last) {
        if (test.trans) {
            ztbDiag[0]->SetText(QString::fromLatin1(test.trans));
            ztbDiag[1]->SetText(QString::fromLatin1(test.bytes));
        }
        // The start time and totals are reset per test. Process_Diag fills the totals from the
        // server's replies while the test waits.
        lngDiagStart = hundredths();
        lngDiagTrans = 0;
        lngDiagBytes = 0;
        lblResult[test.line]->setText(kProcessing);
        const int outcome = test.send ? RunDiagSendTest() : RunDiagReceiveTest();
        if (outcome == DiagNotSent) {
            lblResult[test.line]->setText(QStringLiteral("Not run: no connection to the test server"));
            return false;
        }
        const bool answered = outcome == DiagAnswered;
        // Hundredths are turned into seconds, e.g. 1234 becomes 12.34.
        const double seconds = static_cast<double>(hundredths() - lngDiagStart) / 100.0;
        // A test without its reply says so instead of "Done".
        QString line = QString::fromLatin1(answered ? "Done " : "Timed out ") + QString::fromLatin1(test.name) +
                       QString::fromLatin1(test.send ? ".  Transactions Sent:" : ".  Transactions Received:") +
                       vb::Str(static_cast<double>(lngDiagTrans)) + QStringLiteral("  bytes: ") +
                       grouped(lngDiagBytes) + QStringLiteral("  Seconds: ") +
                       vb::Format(QVariant(seconds), QStringLiteral("00000.00"));
        if (last)
            line += QStringLiteral("  Total Seconds: ") +
                    vb::Format(QVariant(static_cast<double>(hundredths() - runStart) / 100.0),
                               QStringLiteral("00000.00"));
        lblResult[test.line]->setText(line);
        return true;
    };
    // Indexes 0..5 run one test with no total; index 6 runs all six.
    if (Index >= 0 && Index <= 5) {
        t.step(20, [&] { run(tests[Index], false); });
    } else if (Index == 6) {
        for (int i = 0; i < 6; ++i)
            lblResult[i]->setText(kProcessing);
        // Both custom tests run first, because the other tests write their presets into the boxes
        // the custom tests read.
        const int order[] = {0, 3, 1, 2, 4, 5};
        for (int i = 0; i < 6; ++i)
        {
            bool sent = true;
            // When a step fails or a test could not be sent, the run stops and the remaining
            // labels keep "Processing...". Restore still resets the boxes.
            if (!t.step(30 + i, [&] { sent = run(tests[order[i]], i == 5); }) || !sent)
                return;
        }
    }
}

int frmAbout::RunDiagSendTest()
{
    BuildDiagTestData();
    lblDiag[0]->clear();
    lblDiag[1]->clear();
    // Counters and labels are cleared before the run and again after it.
    lngSentTrans = lngSentBytes = lngRecvTrans = lngRecvBytes = 0;
    const int k = selectedServer(zdlTestServer);
    const auto send = [&](const QString& status, const QString& message) {
        return SendToLogServer(k, QStringLiteral("LOADTEST"), QStringLiteral("TEST"), QStringLiteral("01"),
                               QStringLiteral("01"), status, QStringLiteral("X"), message);
    };
    // Status 01 opens the test. If it cannot be sent, nothing else is tried.
    if (!send(QStringLiteral("01"), QStringLiteral("Init")))
        return DiagNotSent;
    booDiagDone = false;
    const long n = vb::CLng(vb::Val(ztbDiag[0]->Text()));
    // Each send is counted whether or not it went out, since SendToLogServer's result is ignored
    // here.
    for (long i = 1; i <= n; ++i) {
        send(QStringLiteral("02"), strDiagData);
        lngSentBytes += static_cast<long>(strDiagData.size());
        ++lngSentTrans;
        lblDiag[0]->setText(QStringLiteral("Sent Trans: ") + grouped(lngSentTrans) + QStringLiteral(" bytes: ") +
                            grouped(lngSentBytes));
    }
    // Status 03 closes the test. The reply to it sets booDiagDone and ends the wait below.
    send(QStringLiteral("03"), QStringLiteral("done"));
    // The end message cleared the flag again; replies so far are still queued.
    const bool answered = WaitForDiag(QStringLiteral("frmabout.send test"));
    lblDiag[0]->clear();
    lblDiag[1]->clear();
    lngSentTrans = lngSentBytes = lngRecvTrans = lngRecvBytes = 0;
    QCoreApplication::processEvents();
    return answered ? DiagAnswered : DiagTimedOut;
}

int frmAbout::RunDiagReceiveTest()
{
    BuildDiagTestData();
    // Reset here because each status-2 reply adds to these totals in Process_Diag.
    lngDiagTrans = 0;
    lngDiagBytes = 0;
    lblDiag[0]->clear();
    lblDiag[1]->clear();
    lngSentTrans = lngSentBytes = lngRecvTrans = lngRecvBytes = 0;
    const int k = selectedServer(zdlTestServer);
    // Both counts are sent as six digits, e.g. 8000 becomes "008000" and 10000 becomes "010000",
    // in the two extra parameters.
    const QString bytes = vb::Format(QVariant(vb::Val(ztbDiag[1]->Text())), QStringLiteral("000000"));
    const QString trans = vb::Format(QVariant(vb::Val(ztbDiag[0]->Text())), QStringLiteral("000000"));
    if (!SendToLogServer(k, QStringLiteral("LOADTEST"), QStringLiteral("TEST"), QStringLiteral("02"),
                         QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("X"), strDiagData, bytes, trans))
        return DiagNotSent;
    booDiagDone = false;
    const bool answered = WaitForDiag(QStringLiteral("frmabout.receive test"));
    lblDiag[0]->clear();
    lblDiag[1]->clear();
    lngSentTrans = lngSentBytes = lngRecvTrans = lngRecvBytes = 0;
    return answered ? DiagAnswered : DiagTimedOut;
}

// ---- Replies ----------------------------------------------------------------------------------

void frmAbout::CountReply(const QString& strInfo)
{
    // Running counters for replies, shown in the second label while a test waits.
    lngRecvBytes += static_cast<long>(strInfo.size());
    ++lngRecvTrans;
    lblDiag[1]->setText(QStringLiteral("Recv Trans: ") + grouped(lngRecvTrans) + QStringLiteral(" bytes: ") +
                        grouped(lngRecvBytes));
}

void frmAbout::Process_Diag(const zol::udtMessageHeader& MH, const QString& strInfo)
{
    // The header fields are trimmed on the right before they are compared by name.
    const QString module = vb::RTrim(MH.strTaskModule);
    const QString task = vb::RTrim(MH.strTaskTask);
    if (module == QLatin1String("LOGGING") && task == QLatin1String("SETTINGS")) {
        const int cmd = vb::CInt(QVariant(MH.strCmd));
        const int opt = vb::CInt(QVariant(MH.strOpt));
        const int status = vb::CInt(QVariant(MH.strStatus));
        // The settings reply is stored under the server selected when it arrives, after the same
        // 1..4 check that cmdSetLogging_Click uses.
        if (cmd == 1 && opt == 1 && status == 3) {
            booDiagDone = true;
            const int k = selectedServer(zdlServerLog);
            if (k < 1 || k > 4)
                vb::Raise(9);
            libMain::gstrLogSettings[k] = strInfo;
        } else if (cmd == 1 && opt == 2 && status == 3) {
            booDiagDone = true;
        }
        return;
    }
    // Messages of any other module or task are ignored.
    if (module != QLatin1String("LOADTEST") || task != QLatin1String("TEST"))
        return;
    const int cmd = vb::CInt(QVariant(MH.strCmd));
    const int opt = vb::CInt(QVariant(MH.strOpt));
    if (cmd == 1) {
        if (opt == 1) {
            // The send test's closing reply carries its totals: the count comes from strTransCount
            // and the byte total from the first 12 characters of strRecName.
            lngDiagTrans = countOf(MH.strTransCount);
            lngDiagBytes = countOf(MH.strRecName.left(12));
            booDiagDone = true;
            CountReply(strInfo);
        } else if (opt == 2) {
            Process_Diag_TOSSDATATOTS(MH, strInfo);
        } else if (opt == 3) {
            Process_Diag_Receivedataback(MH, strInfo);
        }
    } else if (cmd == 2 && opt == 1) {
        // Receive test: each status-2 reply is counted and added to the totals, and status 3 ends
        // the wait.
        const int status = vb::CInt(QVariant(MH.strStatus));
        if (status == 2) {
            CountReply(strInfo);
            ++lngDiagTrans;
            lngDiagBytes += static_cast<long>(strInfo.size());
        } else if (status == 3) {
            booDiagDone = true;
        }
    }
}

void frmAbout::Process_Diag_TOSSDATATOTS(const zol::udtMessageHeader& MH, const QString& strInfo)
{
    const int status = vb::CInt(QVariant(MH.strStatus));
    // Status 2 only counts the reply. Status 3 takes the totals from the header, the same way opt
    // 1 does, and ends the wait.
    if (status == 2) {
        CountReply(strInfo);
    } else if (status == 3) {
        lngDiagTrans = countOf(MH.strTransCount);
        lngDiagBytes = countOf(MH.strRecName.left(12));
        booDiagDone = true;
    }
}

void frmAbout::Process_Diag_Receivedataback(const zol::udtMessageHeader& MH, const QString& strInfo)
{
    const int status = vb::CInt(QVariant(MH.strStatus));
    // Status 2 counts the reply. Status 3 ends the wait without changing the totals.
    if (status == 2)
        CountReply(strInfo);
    else if (status == 3)
        booDiagDone = true;
}
