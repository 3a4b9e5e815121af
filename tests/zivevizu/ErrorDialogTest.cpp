// The error dialog: what it shows, how it answers, how it holds the rest of
// the program while it is open, its hints and its printing.

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QDir>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "ZiveVizuTestSupport.h"
#include "platform/os/EntryGuard.h"
#include "support/FakeSocketManager.h"
#include "platform/kernel/ZOLTimer.h"
#include "platform/os/PrintDevice.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "support/CaptionsFit.h"
#include "support/WaitUntil.h"

#include <memory>
#include <vector>

using namespace modZiveVizu;

namespace {

// Fixture for the dialog tests. Each test scripts one reply through `user`, installs a FixedReport
// as the error-report source, and installs a RecordingLauncher as the launcher, whose started
// programs the log tests read back.
class ErrorDialogTest : public zvtest::ZiveVizuTest {
protected:
    void SetUp() override
    {
        ZiveVizuTest::SetUp();
        // `user` is the object scriptErrorDialog returns. SetNextReply on it decides how the next
        // dialog is answered, and its `answered` count lets a test check that exactly one dialog
        // was answered.
        user = &scriptErrorDialog();
        errorReportsSeam.set(std::make_unique<zvtest::FixedReport>());
        zol::launcherSeam.set(std::make_unique<zol::RecordingLauncher>());
    }

    // Runs something while the next dialog is open.
    void whileOpen(std::function<void(frmZIVEVIZU&)> f, ScriptedErrorDialog::Button b = ScriptedErrorDialog::Continue)
    {
        // The reply gives the button, no typed comment (nullopt), the callback to run against the
        // open dialog, and a trailing 0. The callback can only run if some error actually opens a
        // dialog during the test.
        user->SetNextReply({b, std::nullopt, std::move(f), 0});
    }

    // Non-owning; set in SetUp and valid for the test's lifetime.
    ScriptedErrorDialog* user = nullptr;
};

// Copies each entry's text in index order so a whole box can be compared with one EXPECT_EQ; an
// empty box gives an empty list.
QStringList items(const QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// Same as the combo-box overload, for a list widget; the order is row order, which is what the
// tree and error-list checks rely on.
QStringList items(const QListWidget* w)
{
    QStringList l;
    for (int i = 0; i < w->count(); ++i)
        l << w->item(i)->text();
    return l;
}

// The description of runtime error 5 as it appears in the error list, the tree and the printed
// details.
const QString kInvalidCall = QStringLiteral("Invalid procedure call or argument");

}  // namespace

// ---- What it shows ---------------------------------------------------------------------------

TEST_F(ErrorDialogTest, OneErrorShowsHeadlineCountListRowsAndCallTree)
{
    // The values are copied out inside the callback because the dialog is unloaded once answered.
    // Each default is the opposite of the value expected below, so a callback that never ran fails
    // every check instead of passing by accident.
    struct Seen {
        QString caption, headline, module, procedure, line, number, category, source;
        QStringList pages, errors, tree;
        QString selectedTreeLine;
        bool breakShown = true, helpShown = true, modal = false, dialogActive = false;
        int continueX = 0;
    } seen;
    whileOpen([&](frmZIVEVIZU& d) {
        seen.caption = d.Caption();
        seen.headline = d.lblErrCnt->text();
        seen.pages = items(d.Combo1);
        seen.errors = items(d.errText);
        seen.tree = items(d.nsCtrlCalls);
        // With no current item this records an empty string, so the selection check fails cleanly
        // instead of dereferencing null.
        seen.selectedTreeLine = d.nsCtrlCalls->currentItem() ? d.nsCtrlCalls->currentItem()->text() : QString();
        seen.module = d.ErrModule->text();
        seen.procedure = d.ErrProcedure->text();
        seen.line = d.ErrLine->text();
        seen.number = d.ErrNo->text();
        seen.category = d.ErrType->text();
        seen.source = d.errProject->text();
        seen.breakShown = d.nsCtrlMore->isVisible();
        seen.helpShown = d.nsHelp->isVisible();
        seen.continueX = d.nsCtrlContinue->x();
        // Checks that the dialog is the application's active modal widget, not merely visible.
        seen.modal = QApplication::activeModalWidget() == &d;
        seen.dialogActive = fsDialogActive;
    });
    zvtest::TwoLevels p;
    p.run();

    EXPECT_EQ(seen.caption, QStringLiteral("Program Error Intercepted"));
    // The headline lower-cases the description, names the project, and gives the count of logged
    // errors, which is 1 here.
    EXPECT_EQ(seen.headline, QStringLiteral("An unexpected 'invalid procedure call or argument' error occurred in "
                                            "ZOLServerTest.\n1 error(s) are logged."));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Error 1 - ") + kInvalidCall});
    // The built program offers only the comment page, and no Break or Help.
    EXPECT_EQ(seen.pages, QStringList{QStringLiteral("To help resolve the problem, please enter what you were doing.")});
    EXPECT_FALSE(seen.breakShown);
    EXPECT_FALSE(seen.helpShown);
    // With Break and Help hidden, Continue's expected x is worked out in twips from these three
    // numbers and then converted to pixels. A change to the form's layout constants must change
    // this expression too.
    EXPECT_EQ(seen.continueX, zol::TwipsToPixels(6105 - 1200 - 10));
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.dialogActive);

    EXPECT_EQ(seen.category, QStringLiteral("General run-time error"));
    EXPECT_EQ(seen.source, QStringLiteral("ZOLServerTest (local)"));
    // The module and procedure fields show the recorded texts as they are, with a leading space,
    // the CRLF the trap passes, and the "<<" tail.
    EXPECT_EQ(seen.module, QStringLiteral(" modProbe\r\n << modProbe"));
    EXPECT_EQ(seen.procedure, QStringLiteral(" Function Run\r\n(strArg=x) << Function Run"));
    EXPECT_EQ(seen.line, QStringLiteral(" 20"));
    EXPECT_EQ(seen.number, QStringLiteral(" 5"));

    // The tree has one numbered line per trace entry, with one more tab for each level. The Error
    // line closes it at the last call's depth, and that Error line is the row selected when the
    // dialog opens.
    const QStringList tree{
        QStringLiteral(" 1 : Call\tfrmMain : Sub cmdGo_Click : ()"),
        QStringLiteral(" 2 : Call\t\tmodProbe : Function Run : (strArg=x)"),
        QStringLiteral(" 3 : Error\t\tRuntime error 5, ") + kInvalidCall,
    };
    EXPECT_EQ(seen.tree, tree);
    EXPECT_EQ(seen.selectedTreeLine, tree[2]);

    // Once answered the window is gone and nothing waits for it.
    EXPECT_EQ(zol::Forms::IfLoaded<frmZIVEVIZU>(), nullptr);
    EXPECT_FALSE(fsDialogActive);
    EXPECT_EQ(user->answered, 1);
}

TEST_F(ErrorDialogTest, CarriedInErrorsNameTheComponentAndEndTheTree)
{
    QString headline;
    QStringList errors, tree;
    QString number, line;
    whileOpen([&](frmZIVEVIZU& d) {
        headline = d.lblErrCnt->text();
        errors = items(d.errText);
        tree = items(d.nsCtrlCalls);
        number = d.ErrNo->text();
        line = d.ErrLine->text();
    });
    fsSTART();
    fsPUSH("frmMain", "Sub cmdGo_Click", "()");
    fsERROR(QStringLiteral("frmMain\r\n"), QStringLiteral("Sub cmdGo_Click\r\n()"),
            vb::AppError(440, QStringLiteral("2!CompA!modA!Sub A!7!91!CompB!modB!Sub B!0!5"), {}, 3));

    // The headline describes error 91 from CompA, the innermost entry in the tree. It says the
    // error came from a component the project uses, not from the project itself.
    EXPECT_EQ(headline, QStringLiteral("An unexpected 'object variable or with block variable not set' error occurred "
                                       "in a component used by ZOLServerTest.\n3 error(s) are logged."));
    // The list runs from the highest error number down, so the 440 error, shown as "Remote
    // Automation error", comes first.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Error 3 - Remote Automation error"),
                                   QStringLiteral("Error 2 - ") + kInvalidCall,
                                   QStringLiteral("Error 1 - Object variable or With block variable not set")}));
    // The last error is the one chosen.
    EXPECT_EQ(number, QStringLiteral(" 91"));
    EXPECT_EQ(line, QStringLiteral(" 7"));
    EXPECT_EQ(tree, (QStringList{
                        QStringLiteral(" 1 : Call\tfrmMain : Sub cmdGo_Click : ()"),
                        QStringLiteral(" 2 : Call\t\tCompB (remote) : modB : Sub B"),
                        QStringLiteral(" 3 : Error\t\t") + QStringLiteral("Runtime error 5, ") + kInvalidCall,
                        QStringLiteral(" 4 : Call\t\t\tCompA (remote) : modA : Sub A"),
                        QStringLiteral(" 5 : Error\t\t\tRuntime error 91, Object variable or With block variable not set on line 7"),
                    }));
}

TEST_F(ErrorDialogTest, AnErrorWithoutALineNumberSaysSo)
{
    QString line;
    whileOpen([&](frmZIVEVIZU& d) { line = d.ErrLine->text(); });
    fsSTART();
    fsERROR(QStringLiteral("m\r\n"), QStringLiteral("Sub P\r\n()"), vb::AppError(vb::ErrObjectNotSet, {}, {}, 0));
    // With line number 0 the field says line numbers are not used and gives the code pointer,
    // which is also 0.
    EXPECT_EQ(line, QStringLiteral(" line numbers not used - Code Pointer = 0"));
}

// ---- The call tree ----------------------------------------------------------------------------

struct TreeCase {
    const char* name;
    QStringList stack;        // the trace copy's entries 1..n
    // These are the texts as the trap recorded them. Whether they match a trace entry exactly or
    // end in a line break decides whether a Trap line appears; the cases below show both.
    QString module, procedure;
    QStringList dialog;       // the dialog's tree
    QStringList log;          // the log's tree, where it differs
    // Lets gtest print the case's name, not its raw bytes, when a case fails.
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

// Built on the plain ZiveVizuTest: pfCallTree is called directly, and no error is raised and no
// dialog opens.
class CallTreeTest : public zvtest::ZiveVizuTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(CallTreeTest, LinesOfTheTree)
{
    const TreeCase& c = GetParam();
    // The trace copy's element 0 holds the entry count with a leading space, for example " 2" for
    // two entries, and the entries follow. recordError in the log tests builds the same shape.
    fsStackCopy = QStringList{QLatin1Char(' ') + QString::number(c.stack.size())} + c.stack;
    fsNestedCount = 0;
    fsErrors[0] = ErrorRecord{};
    fsErrors[0].Module = c.module;
    fsErrors[0].Procedure = c.procedure;
    fsErrors[0].Number = 5;
    fsErrors[0].LineNumber = 20;
    fsErrors[0].Description = QStringLiteral("Bad");
    // false builds the dialog's tree and true the log's. The log's tree equals the dialog's unless
    // the case gives its own.
    EXPECT_EQ(pfCallTree(false), c.dialog);
    EXPECT_EQ(pfCallTree(true), c.log.isEmpty() ? c.dialog : c.log);
}

// In NoEntries an empty trace gives empty trees, even though an error is recorded. Test names come
// from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Trees, CallTreeTest,
    ::testing::Values(
        // An event handler that nothing traced called: one line and no more.
        TreeCase{"OneEntry", {QStringLiteral(" 1 : frmMain : Sub tmr_Timer : ()")},
                 QStringLiteral("frmMain\r\n << frmMain"), QStringLiteral("Sub tmr_Timer\r\n() << Sub tmr_Timer"),
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub tmr_Timer : ()")}, {}},
        // The texts the trap passes end in line breaks: no trap line, and the
        // error line closes the tree at the last call's depth.
        TreeCase{"TwoEntries",
                 {QStringLiteral(" 1 : frmMain : Sub A : ()"), QStringLiteral(" 2 : \tmodX : Sub B : (n=1)")},
                 QStringLiteral("modX\r\n << modX"), QStringLiteral("Sub B\r\n(n=1) << Sub B"),
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub A : ()"), QStringLiteral(" 2 : Call\t\tmodX : Sub B : (n=1)"),
                  QStringLiteral(" 3 : Error\t\tRuntime error 5, Bad")},
                 {}},
        // Texts that name the trace entry exactly get a trap line; the log's
        // goes one level deeper.
        TreeCase{"TrapLineLast",
                 {QStringLiteral(" 1 : frmMain : Sub A : ()"), QStringLiteral(" 2 : \tmodX : Sub B : ()")},
                 QStringLiteral("modX"), QStringLiteral("Sub B"),
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub A : ()"), QStringLiteral(" 2 : Call\t\tmodX : Sub B : ()"),
                  QStringLiteral(" 3 : Trap\t\tRuntime error 5, Bad on line 20")},
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub A : ()"), QStringLiteral(" 2 : Call\t\tmodX : Sub B : ()"),
                  QStringLiteral(" 3 : Trap\t\t\tRuntime error 5, Bad on line 20")}},
        TreeCase{"TrapLineInside",
                 {QStringLiteral(" 1 : frmMain : Sub A : ()"), QStringLiteral(" 2 : \tmodX : Sub B : ()")},
                 QStringLiteral("frmMain"), QStringLiteral("Sub A"),
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub A : ()"),
                  QStringLiteral(" 2 : Trap\tRuntime error 5, Bad on line 20"),
                  QStringLiteral(" 3 : Call\t\tmodX : Sub B : ()"), QStringLiteral(" 4 : Error\t\tRuntime error 5, Bad")},
                 {QStringLiteral(" 1 : Call\tfrmMain : Sub A : ()"),
                  QStringLiteral(" 2 : Trap\t\tRuntime error 5, Bad on line 20"),
                  QStringLiteral(" 3 : Call\t\t\tmodX : Sub B : ()"),
                  QStringLiteral(" 4 : Error\t\t\tRuntime error 5, Bad")}},
        TreeCase{"NoEntries", {}, QStringLiteral("m\r\n << "), QStringLiteral("p\r\n() << "), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- How it answers -----------------------------------------------------------------------------

TEST_F(ErrorDialogTest, ACloseRequestIsRefusedWhileItIsShown)
{
    // Defaults are the opposite of what is expected, so a callback that never ran fails every
    // check.
    bool closed = true, stillShown = false, stillLoaded = false;
    whileOpen([&](frmZIVEVIZU& d) {
        // close() returns false when the close event is ignored. The dialog must stay shown and
        // loaded until one of its buttons answers it.
        closed = d.close();
        stillShown = d.isVisible();
        stillLoaded = zol::Forms::IfLoaded<frmZIVEVIZU>() == &d;
    });
    zvtest::TwoLevels p;
    p.run();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(stillLoaded);
    // The scripted Continue still answers the dialog once after the refused close.
    EXPECT_EQ(user->answered, 1);
}

TEST_F(ErrorDialogTest, ContinueTakesTheCommentAndLeavesTheProcedure)
{
    QString offered;
    // The typed comment uses "\n"; the stored comment is expected with "\r\n" line breaks.
    user->SetNextReply({ScriptedErrorDialog::Continue, QStringLiteral("Pressed Go\nthen it stopped"),
                        [&](frmZIVEVIZU& d) { offered = d.Text1->toPlainText(); }, 0});
    zvtest::TwoLevels p;
    p.run();
    // The comment box opens holding a prompt text, which the scripted reply then replaces.
    EXPECT_EQ(offered, QStringLiteral("Type in what you were doing here."));
    EXPECT_EQ(fsUserComment, QStringLiteral("Pressed Go\r\nthen it stopped"));
    // Continue sets fsCONTINUE. The failing statement was run only once, and the trace depth is
    // back to 0 after the procedure is left.
    EXPECT_EQ(fsAnswer, fsCONTINUE);
    EXPECT_EQ(p.attempts, 1);  // left, not retried
    EXPECT_EQ(fsDepth, 0);
}

TEST_F(ErrorDialogTest, InTheDevelopmentEnvironmentBreakAnswersFiveAndKeepsTheOldComment)
{
    fsSTART();
    fsInDevEnvironment = true;
    // A comment from an earlier error. Break must keep it, even though this reply types "not
    // taken".
    fsUserComment = QStringLiteral("from the previous error");
    struct {
        QStringList pages;
        int page = -1;
        bool breakShown = false, helpShown = false;
        QString help;
    } seen;
    user->SetNextReply({ScriptedErrorDialog::Break, QStringLiteral("not taken"),
                        [&](frmZIVEVIZU& d) {
                            seen.pages = items(d.Combo1);
                            seen.page = d.Combo1->currentIndex();
                            seen.breakShown = d.nsCtrlMore->isVisible();
                            seen.helpShown = d.nsHelp->isVisible();
                            seen.help = d.nsHelp->text();
                        },
                        0});
    zvtest::TwoLevels p;
    p.run();
    // In the development environment four pages are offered and the second one, index 1, is
    // selected. The built program offers only the comment page.
    EXPECT_EQ(seen.pages.size(), 4);
    EXPECT_EQ(seen.page, 1);
    EXPECT_TRUE(seen.breakShown);
    EXPECT_TRUE(seen.helpShown);
    EXPECT_EQ(seen.help, QStringLiteral("Help"));
    // Break sets fsSTOP, and the program then runs the failing statement a second time.
    EXPECT_EQ(fsAnswer, fsSTOP);
    EXPECT_EQ(p.attempts, 2);  // stop, then the statement runs again
    EXPECT_EQ(fsUserComment, QStringLiteral("from the previous error"));
}

// ---- Holding the program while it is open ------------------------------------------------------

namespace {

// Closes the dialog with "&Continue" once the event loop has come round a
// number of times: whatever was queued when it opened has had its chance
// to be delivered under it.
void continueAfterTurns(frmZIVEVIZU& d, int turns = 20)
{
    // The timer is a child of the dialog, so it is deleted with it. The count sits in a shared_ptr
    // so the lambda's copies all decrement the same value.
    auto* poll = new QTimer(&d);
    auto left = std::make_shared<int>(turns);
    // The QPointer turns null if the dialog is destroyed. Using the dialog as the context object
    // also cuts the connection then.
    QObject::connect(poll, &QTimer::timeout, &d, [left, poll, dp = QPointer<frmZIVEVIZU>(&d)] {
        // Each tick decrements the count. From the turns-th tick on (the 20th with the default),
        // the first tick that finds the dialog still shown clicks Continue and stops the timer.
        if (--*left > 0 || !dp || !dp->isVisible())
            return;
        poll->stop();
        dp->nsCtrlContinue->click();
    });
    // A 1 ms interval lets the turns pass quickly while still giving each pass of the event loop a
    // chance to deliver queued work.
    poll->start(1);
}

}  // namespace

// The parameter is the number of connection objects.
class RepliesUnderTheDialog : public ErrorDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(RepliesUnderTheDialog, EveryConnectionsRepliesAreHandledInOrderAfterContinue)
{
    // Every connection object's reply handler carries the same trace texts.
    const int connections = GetParam();
    std::vector<std::unique_ptr<zol::FakeSocketManager>> sockets;
    QStringList handled;
    bool dialogOpenInHandler = false;
    for (int c = 0; c < connections; ++c) {
        // The socket is the connection's context object; c is captured by value so each handler
        // records its own index.
        sockets.push_back(std::make_unique<zol::FakeSocketManager>());
        QObject::connect(sockets.back().get(), &zol::ZOLSocketManager::ProcessCmd, sockets.back().get(),
                         [&, c](const zol::udtMessageHeader& MH, const QString& text) {
                             Traced t("CSocketMgr", "Sub mSockets_ProcessCmd");
                             // Latches true if any handler ran while the dialog was active. The
                             // check below expects false: replies delivered under the dialog must
                             // wait until Continue.
                             dialogOpenInHandler = dialogOpenInHandler || fsDialogActive;
                             // Recorded as index + status + text; for example, connection 0 with
                             // status "01" gives "001-reply".
                             handled << QString::number(c) + MH.strStatus + text;
                         });
    }
    whileOpen([&](frmZIVEVIZU& d) {
        // Two replies each, arriving one connection after the other.
        for (const char* status : {"01", "03"})
            for (int c = 0; c < connections; ++c) {
                zol::udtMessageHeader mh;
                mh.strStatus = QString::fromLatin1(status);
                sockets[c]->deliver(mh, QStringLiteral("-reply"));
            }
        // Continue only after 20 turns, so every delivered reply has had its chance to run under
        // the dialog.
        continueAfterTurns(d);
    });
    zvtest::TwoLevels p;
    p.run();

    // Each connection's replies in the order they came, the connections in
    // the order their first reply came.
    QStringList expected;
    // For two connections this expects "001-reply 003-reply 101-reply 103-reply". Each
    // connection's replies are grouped together, unlike the interleaved delivery order.
    for (int c = 0; c < connections; ++c)
        for (const char* status : {"01", "03"})
            expected << QString::number(c) + QLatin1String(status) + QStringLiteral("-reply");
    // Replies held back during the dialog may run after run returns, so this polls for up to 5000
    // ms and prints what was handled if the wait times out.
    ASSERT_TRUE(zoltest::waitUntil([&] { return handled.size() >= expected.size(); }, 5000)) << handled.join(' ').toStdString();
    EXPECT_EQ(handled.join(' ').toStdString(), expected.join(' ').toStdString());
    // No handler body ran while the dialog was open.
    EXPECT_FALSE(dialogOpenInHandler);
    EXPECT_EQ(fsDepth, 0);
}

// Two and three connections, so the ordering is checked for more than a single pair.
INSTANTIATE_TEST_SUITE_P(TwoAndThree, RepliesUnderTheDialog, ::testing::Values(2, 3));

TEST_F(ErrorDialogTest, AnEventUnderTheDialogThatCallsAWaitingProcedureRunsToItsEnd)
{
    // One event's handler waits for the dialog; a second event's handler,
    // of another name, calls the procedure of the same name. Both wait and
    // both finish; none is dropped half-way.
    QStringList done;
    // Enters the trace as frmMain's Sub tmrPoll_Timer and records "poll" when its body runs.
    const auto poll = [&] {
        Traced t("frmMain", "Sub tmrPoll_Timer");
        done << QStringLiteral("poll");
    };
    whileOpen([&](frmZIVEVIZU& d) {
        // Both events are queued with zero delay, so they come due while the dialog is open.
        QTimer::singleShot(0, [&] { zol::Guarded(poll); });
        QTimer::singleShot(0, [&] {
            zol::Guarded([&] {
                Traced t("frmMain", "Sub cmdRefresh_Click");
                // The second handler, traced under another name, calls poll, so the procedure name
                // from the first event is entered a second time.
                poll();
                done << QStringLiteral("refresh");
            });
        });
        continueAfterTurns(d);
    });
    zvtest::TwoLevels p;
    p.run();
    // Three entries are expected: "poll" twice and "refresh" once.
    ASSERT_TRUE(zoltest::waitUntil([&] { return done.size() >= 3; }, 5000)) << done.join(' ').toStdString();
    // The waits are nested: the later event's wait ends first.
    EXPECT_EQ(done, (QStringList{"poll", "refresh", "poll"}));
    // The trace depth is back to 0 after both events finish.
    EXPECT_EQ(fsDepth, 0);
}

TEST_F(ErrorDialogTest, ARepeatingTimerDoesNotPileUpWaits)
{
    // A ZOLTimer whose ticks arrive while the dialog holds the program.
    zol::ZOLTimer timer;
    int running = 0, most = 0, bodies = 0;
    bool dialogWasOpenInBody = true;
    // `running` counts tick handlers currently inside the slot, and `most` keeps its peak. A
    // second tick entering while one is already in progress would raise `most` to 2.
    QObject::connect(&timer, &zol::ZOLTimer::Tick, [&] {
        ++running;
        most = std::max(most, running);
        {
            Traced t("frmMain", "Sub tmrPoll_Timer");
            ++bodies;
            // Recorded so the check below can show the body ran only after the dialog closed.
            dialogWasOpenInBody = fsDialogActive;
            // Disabling the timer in the first body means exactly one body can run.
            timer.SetEnabled(false);
        }
        --running;
    });
    whileOpen([&](frmZIVEVIZU& d) {
        // A 1 ms interval fires many ticks while the dialog is open; 40 turns give them time to
        // pile up if they were going to.
        timer.SetInterval(1);
        continueAfterTurns(d, 40);
    });
    zvtest::TwoLevels p;
    p.run();
    ASSERT_TRUE(zoltest::waitUntil([&] { return bodies >= 1; }, 5000));
    // Drains anything still queued, so a late extra body would be counted before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(most, 1);   // one tick waited; the others were skipped
    EXPECT_EQ(bodies, 1);
    EXPECT_FALSE(dialogWasOpenInBody);
    // The trace depth is back to 0 after the single body finishes.
    EXPECT_EQ(fsDepth, 0);
}

TEST_F(ErrorDialogTest, EveryCaptionShowsWhole)
{
    // Starts non-empty, so a dialog that never opened makes the check fail.
    QStringList clipped{QStringLiteral("never opened")};
    whileOpen([&](frmZIVEVIZU& d) {
        clipped = zoltest::clippedCaptions(d);
        // Posted with the dialog as context, so the click happens after the callback has returned.
        QTimer::singleShot(0, &d, [&d] { d.nsCtrlContinue->click(); });
    });
    zvtest::TwoLevels p;
    // A long description makes the headline as wide as it can be.
    p.run(vb::ErrInvalidCall, QStringLiteral("A description long enough to need the whole width of the message area"));
    // Joined into one string so a failure lists every clipped caption.
    EXPECT_EQ(clipped.join('\n').toStdString(), "");
}

// ---- Hints ------------------------------------------------------------------------------------

TEST_F(ErrorDialogTest, HintsFollowTheMouseAndRepeatNothing)
{
    QStringList shown;
    whileOpen([&](frmZIVEVIZU& d) {
        // Sends an enter event straight to the widget and records the status text right after.
        auto enter = [&](QWidget* w) {
            QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(w, &e);
            shown << d.lblStatus->text();
        };
        enter(d.nsCtrlContinue);
        enter(d.fsPrint);
        enter(d.ErrLine);
        // nsCtrlLabel6 shows the description hint; the entry that follows, errText, should leave
        // that hint in place.
        enter(d.nsCtrlLabel6);
        enter(d.errText);  // no hint of its own
        d.UpdateStatusBar(QStringLiteral("THE ERROR MODULE"));
        d.UpdateStatusBar(QStringLiteral("the error module"));  // same text: kept as first shown
        shown << d.lblStatus->text();
        // A mouse move over the dialog itself puts back the general Continue prompt.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &move);
        shown << d.lblStatus->text();
    });
    zvtest::TwoLevels p;
    p.run();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Press to acknowledge this error and continue."),
                                  QStringLiteral("Press to print this tabs data to the default printer."),
                                  QStringLiteral("The line number where the error happened"),
                                  QStringLiteral("A description of the error"),
                                  QStringLiteral("A description of the error"),
                                  QStringLiteral("THE ERROR MODULE"),
                                  QStringLiteral("Press 'Continue' to acknowledge this error and continue.")}));
}

// ---- Printing -----------------------------------------------------------------------------------

TEST_F(ErrorDialogTest, PrintPrintsTheChosenPageAndAFailedPrintIsToldAndChangesNothing)
{
    auto printer = std::make_unique<zol::RecordingPrintDevice>();
    // The raw pointer is kept before ownership moves into the seam, so the test can read what was
    // printed afterwards.
    auto* device = printer.get();
    zol::printDeviceSeam.set(std::move(printer));
    writeIni("[preferences]\r\nForce System Info=1\r\n");

    bool stillShown = false;
    QString pageAfterFailure;
    user->SetNextReply({ScriptedErrorDialog::Continue, QStringLiteral("line one\nline two"),
                        [&](frmZIVEVIZU& d) {
                            // Each print below follows the page selected at that moment. Page 0
                            // gives document 0, the comment; index 2 gives document 1, the tree;
                            // index 1 gives document 2, the details.
                            d.Text1->setPlainText(QStringLiteral("line one\nline two"));
                            d.fsPrint->click();
                            d.Combo1->setCurrentIndex(2);
                            d.Combo1_Click();
                            d.fsPrint->click();
                            d.Combo1->setCurrentIndex(1);
                            d.Combo1_Click();
                            d.fsPrint->click();
                            // Only the fourth print fails. The failure code is cleared again so
                            // nothing later is affected.
                            device->failWith = 482;
                            d.fsPrint->click();
                            device->failWith = 0;
                            stillShown = d.isVisible();
                            pageAfterFailure = d.Combo1->currentText();
                        },
                        0});
    zvtest::TwoLevels p;
    p.run();

    // Three documents: the fourth, failed print adds none.
    EXPECT_EQ(device->documents, 3);
    const auto document = [&](int n) {
        QStringList lines;
        for (const auto& l : device->lines)
            if (l.document == n)
                lines << l.text;
        return lines;
    };
    EXPECT_EQ(document(0), (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));
    ASSERT_EQ(document(1).size(), 3);  // the call tree, tabs set out to stops of eight
    // The tab after " 1 : Call", which is 9 characters, moves to column 16, so 7 spaces follow.
    EXPECT_EQ(document(1)[0], QStringLiteral(" 1 : Call       frmMain : Sub cmdGo_Click : ()"));
    // Each detail line is its label followed by the shown value, so values that begin with a space
    // get two spaces after the label.
    EXPECT_EQ(document(2), (QStringList{
                               QStringLiteral("Category General run-time error"),
                               QStringLiteral("Source ZOLServerTest (local)"),
                               QStringLiteral("Module  modProbe\r\n << modProbe"),
                               QStringLiteral("Procedure  Function Run\r\n(strArg=x) << Function Run"),
                               QStringLiteral("Line Number  20"),
                               QStringLiteral("Error No.  5"),
                               QStringLiteral("Description Error 1 - ") + kInvalidCall,
                           }));
    // The failed print says so, and the dialog stays as it was.
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_TRUE(zoltest::dialogs().shown[0].prompt.startsWith(QStringLiteral("The print failed: ")))
        << zoltest::dialogs().shown[0].prompt.toStdString();
    EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbExclamation);
    EXPECT_TRUE(stillShown);
    // After the failed print the selected page is still index 1, the details page.
    EXPECT_EQ(pageAfterFailure, QStringLiteral("View detailed information about the error source"));
}

TEST_F(ErrorDialogTest, PrintWithoutAPrinterWritesAPdfInTheTempFolderAndSaysWhere)
{
    // The device is given a check that answers false, so printing takes the no-printer path.
    zol::ReplacedSeam noPrinter(zol::printDeviceSeam, std::make_unique<zol::PrintDevice>([] { return false; }));
    whileOpen([](frmZIVEVIZU& d) {
        d.Text1->setPlainText(QStringLiteral("what I was doing"));
        d.fsPrint->click();
    });
    zvtest::TwoLevels p;
    p.run();

    // The PDF goes under APPDATA's zol/temp. The check expects exactly one PDF there, so the
    // folder must hold no PDFs before the test.
    const QString temp = qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/temp");
    const QStringList pdfs = QDir(temp).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    // The content must start with the PDF signature "%PDF".
    EXPECT_TRUE(zoltest::readFile(temp + QLatin1Char('/') + pdfs[0]).startsWith("%PDF"));
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
              QStringLiteral("No printer is installed: the print was saved as ") + temp + QLatin1Char('/') + pdfs[0]);
    EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbInformation);
}

TEST_F(ErrorDialogTest, TheSystemPageIsBuiltWhenChosen)
{
    writeIni("[preferences]\r\nForce System Info=1\r\n");
    QString before, after;
    whileOpen([&](frmZIVEVIZU& d) {
        // Before the switch the details box holds the report text.
        before = d.nsCtrlArgs->toPlainText();
        // Index 3 is the system page; its text is built only when Combo1_Click runs for it.
        d.Combo1->setCurrentIndex(3);
        d.Combo1_Click();
        after = d.nsCtrlArgs->toPlainText();
    });
    zvtest::TwoLevels p;
    p.run();
    EXPECT_EQ(before, QStringLiteral("report line 1\nreport line 2\n"));
    // The first 200 characters are printed if the start does not match.
    EXPECT_TRUE(after.startsWith(QStringLiteral("Application"))) << after.left(200).toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("\nOther Components Running In Process\n")));
    // The box's text is what the log gets.
    EXPECT_EQ(fsSystemText, QString(after).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}
