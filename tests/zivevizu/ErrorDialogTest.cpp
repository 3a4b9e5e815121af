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
#include <QPrinterInfo>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QElapsedTimer>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "ZiveVizuTestSupport.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/PrintDevice.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/frmZIVEVIZU.h"

using namespace modZiveVizu;

namespace {

class ErrorDialogTest : public zvtest::ZiveVizuTest {
protected:
    void SetUp() override
    {
        ZiveVizuTest::SetUp();
        user = &scriptErrorDialog();
        setErrorReports(std::make_unique<zvtest::FixedReport>());
        zol::setLauncher(std::make_unique<zol::RecordingLauncher>());
    }

    // Runs something while the next dialog is open.
    void whileOpen(std::function<void(frmZIVEVIZU&)> f, ScriptedErrorDialog::Button b = ScriptedErrorDialog::Continue)
    {
        user->setNextReply({b, std::nullopt, std::move(f), 0});
    }

    ScriptedErrorDialog* user = nullptr;
};

QStringList items(const QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

QStringList items(const QListWidget* w)
{
    QStringList l;
    for (int i = 0; i < w->count(); ++i)
        l << w->item(i)->text();
    return l;
}

const QString kInvalidCall = QStringLiteral("Invalid procedure call or argument");

}  // namespace

// ---- What it shows ---------------------------------------------------------------------------

TEST_F(ErrorDialogTest, OneErrorShowsHeadlineCountListRowsAndCallTree)
{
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
        seen.modal = QApplication::activeModalWidget() == &d;
        seen.dialogActive = fsDialogActive;
    });
    zvtest::TwoLevels p;
    p.run();

    EXPECT_EQ(seen.caption, QStringLiteral("Program Error Intercepted"));
    EXPECT_EQ(seen.headline, QStringLiteral("An unexpected 'invalid procedure call or argument' error occurred in "
                                            "ZOLServerTest.\n1 error(s) are logged."));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("Error 1 - ") + kInvalidCall});
    // The built program offers only the comment page, and no Break or Help.
    EXPECT_EQ(seen.pages, QStringList{QStringLiteral("To help resolve the problem, please enter what you were doing.")});
    EXPECT_FALSE(seen.breakShown);
    EXPECT_FALSE(seen.helpShown);
    EXPECT_EQ(seen.continueX, zol::TwipsToPixels(6105 - 1200 - 10));
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.dialogActive);

    EXPECT_EQ(seen.category, QStringLiteral("General run-time error"));
    EXPECT_EQ(seen.source, QStringLiteral("ZOLServerTest (local)"));
    EXPECT_EQ(seen.module, QStringLiteral(" modProbe\r\n << modProbe"));
    EXPECT_EQ(seen.procedure, QStringLiteral(" Function Run\r\n(strArg=x) << Function Run"));
    EXPECT_EQ(seen.line, QStringLiteral(" 20"));
    EXPECT_EQ(seen.number, QStringLiteral(" 5"));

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

    EXPECT_EQ(headline, QStringLiteral("An unexpected 'object variable or with block variable not set' error occurred "
                                       "in a component used by ZOLServerTest.\n3 error(s) are logged."));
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
    EXPECT_EQ(line, QStringLiteral(" line numbers not used - Code Pointer = 0"));
}

// ---- The call tree ----------------------------------------------------------------------------

struct TreeCase {
    const char* name;
    QStringList stack;        // the trace copy's entries 1..n
    QString module, procedure;
    QStringList dialog;       // the dialog's tree
    QStringList log;          // the log's tree, where it differs
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class CallTreeTest : public zvtest::ZiveVizuTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(CallTreeTest, LinesOfTheTree)
{
    const TreeCase& c = GetParam();
    fsStackCopy = QStringList{QLatin1Char(' ') + QString::number(c.stack.size())} + c.stack;
    fsNestedCount = 0;
    fsErrors[0] = ErrorRecord{};
    fsErrors[0].Module = c.module;
    fsErrors[0].Procedure = c.procedure;
    fsErrors[0].Number = 5;
    fsErrors[0].LineNumber = 20;
    fsErrors[0].Description = QStringLiteral("Bad");
    EXPECT_EQ(pfCallTree(false), c.dialog);
    EXPECT_EQ(pfCallTree(true), c.log.isEmpty() ? c.dialog : c.log);
}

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
    bool closed = true, stillShown = false, stillLoaded = false;
    whileOpen([&](frmZIVEVIZU& d) {
        closed = d.close();
        stillShown = d.isVisible();
        stillLoaded = zol::Forms::IfLoaded<frmZIVEVIZU>() == &d;
    });
    zvtest::TwoLevels p;
    p.run();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(stillLoaded);
    EXPECT_EQ(user->answered, 1);
}

TEST_F(ErrorDialogTest, ContinueTakesTheCommentAndLeavesTheProcedure)
{
    QString offered;
    user->setNextReply({ScriptedErrorDialog::Continue, QStringLiteral("Pressed Go\nthen it stopped"),
                        [&](frmZIVEVIZU& d) { offered = d.Text1->toPlainText(); }, 0});
    zvtest::TwoLevels p;
    p.run();
    EXPECT_EQ(offered, QStringLiteral("Type in what you were doing here."));
    EXPECT_EQ(fsUserComment, QStringLiteral("Pressed Go\r\nthen it stopped"));
    EXPECT_EQ(fsAnswer, fsCONTINUE);
    EXPECT_EQ(p.attempts, 1);  // left, not retried
    EXPECT_EQ(fsDepth, 0);
}

TEST_F(ErrorDialogTest, InTheDevelopmentEnvironmentBreakAnswersFiveAndKeepsTheOldComment)
{
    fsSTART();
    fsInDevEnvironment = true;
    fsUserComment = QStringLiteral("from the previous error");
    struct {
        QStringList pages;
        int page = -1;
        bool breakShown = false, helpShown = false;
        QString help;
    } seen;
    user->setNextReply({ScriptedErrorDialog::Break, QStringLiteral("not taken"),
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
    EXPECT_EQ(seen.pages.size(), 4);
    EXPECT_EQ(seen.page, 1);
    EXPECT_TRUE(seen.breakShown);
    EXPECT_TRUE(seen.helpShown);
    EXPECT_EQ(seen.help, QStringLiteral("Help"));
    EXPECT_EQ(fsAnswer, fsSTOP);
    EXPECT_EQ(p.attempts, 2);  // stop, then the statement runs again
    EXPECT_EQ(fsUserComment, QStringLiteral("from the previous error"));
}

// ---- Holding the program while it is open ------------------------------------------------------

TEST_F(ErrorDialogTest, TracedEventsWaitAndARepeatingHandlerDoesNotPileUpWaits)
{
    // frmMain's poll handler comes round every millisecond while the dialog
    // is open, each round its own event (a QTimer never fires again while
    // its own slot runs, but posted events and single shots do).
    int ticks = 0, bodies = 0, depthInBody = -1;
    bool dialogWasOpenInBody = true, stopped = false;
    // The last round's single shot goes with the test, not into the next one.
    QObject rounds;
    std::function<void()> tick = [&] {
        if (stopped)
            return;
        QTimer::singleShot(1, &rounds, tick);
        zol::Guarded([&] {
            ++ticks;
            Traced t("frmMain", "Sub tmrPoll_Timer");
            ++bodies;
            depthInBody = fsDepth;
            dialogWasOpenInBody = fsDialogActive;
            stopped = true;
        });
    };
    // The dialog closes once the handler has come round a few times, however
    // slowly the machine runs (a fixed open time made this depend on load).
    user->setNextReply({ScriptedErrorDialog::Continue, std::nullopt,
                        [&](frmZIVEVIZU& d) {
                            QTimer::singleShot(1, &rounds, tick);
                            auto* poll = new QTimer(&d);
                            QObject::connect(poll, &QTimer::timeout, &d, [&ticks, poll, dp = QPointer<frmZIVEVIZU>(&d)] {
                                if (ticks >= 3 && dp && dp->isVisible()) {
                                    poll->stop();
                                    dp->nsCtrlContinue->click();
                                }
                            });
                            poll->start(1);
                        },
                        5000});
    zvtest::TwoLevels p;
    p.run();

    EXPECT_GE(ticks, 3);      // it kept coming round while the first round waited
    EXPECT_EQ(bodies, 1);     // only that one ran, and only after the dialog had gone
    EXPECT_FALSE(dialogWasOpenInBody);
    EXPECT_EQ(depthInBody, 3);  // above the two procedures still in the trap
    EXPECT_EQ(fsDepth, 0);
}

// ---- Hints ------------------------------------------------------------------------------------

TEST_F(ErrorDialogTest, HintsFollowTheMouseAndRepeatNothing)
{
    QStringList shown;
    whileOpen([&](frmZIVEVIZU& d) {
        auto enter = [&](QWidget* w) {
            QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(w, &e);
            shown << d.lblStatus->text();
        };
        enter(d.nsCtrlContinue);
        enter(d.fsPrint);
        enter(d.ErrLine);
        enter(d.nsCtrlLabel6);
        enter(d.errText);  // no hint of its own
        d.UpdateStatusBar(QStringLiteral("THE ERROR MODULE"));
        d.UpdateStatusBar(QStringLiteral("the error module"));  // same text: kept as first shown
        shown << d.lblStatus->text();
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

TEST_F(ErrorDialogTest, PrintPrintsTheChosenPageAndAFailedJobChangesNothing)
{
    auto printer = std::make_unique<zol::RecordingPrintDevice>();
    auto* jobs = printer.get();
    zol::setPrintDevice(std::move(printer));
    writeIni("[preferences]\r\nForce System Info=1\r\n");

    bool stillShown = false;
    QString pageAfterFailure;
    user->setNextReply({ScriptedErrorDialog::Continue, QStringLiteral("line one\nline two"),
                        [&](frmZIVEVIZU& d) {
                            d.Text1->setPlainText(QStringLiteral("line one\nline two"));
                            d.fsPrint->click();
                            d.Combo1->setCurrentIndex(2);
                            d.Combo1_Click();
                            d.fsPrint->click();
                            d.Combo1->setCurrentIndex(1);
                            d.Combo1_Click();
                            d.fsPrint->click();
                            jobs->succeed = false;
                            d.fsPrint->click();
                            stillShown = d.isVisible();
                            pageAfterFailure = d.Combo1->currentText();
                        },
                        0});
    zvtest::TwoLevels p;
    p.run();

    ASSERT_EQ(jobs->jobs.size(), 4);
    EXPECT_EQ(jobs->jobs[0].name, QStringLiteral("Program Error Intercepted"));
    EXPECT_EQ(jobs->jobs[0].lines, (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));
    EXPECT_EQ(jobs->jobs[1].lines.size(), 3);  // the call tree
    EXPECT_EQ(jobs->jobs[1].lines[0], QStringLiteral(" 1 : Call\tfrmMain : Sub cmdGo_Click : ()"));
    EXPECT_EQ(jobs->jobs[2].lines, (QStringList{
                                       QStringLiteral("Category General run-time error"),
                                       QStringLiteral("Source ZOLServerTest (local)"),
                                       QStringLiteral("Module  modProbe\r\n << modProbe"),
                                       QStringLiteral("Procedure  Function Run\r\n(strArg=x) << Function Run"),
                                       QStringLiteral("Line Number  20"),
                                       QStringLiteral("Error No.  5"),
                                       QStringLiteral("Description Error 1 - ") + kInvalidCall,
                                   }));
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(pageAfterFailure, QStringLiteral("View detailed information about the error source"));
}

TEST_F(ErrorDialogTest, TheSystemPageIsBuiltWhenChosen)
{
    writeIni("[preferences]\r\nForce System Info=1\r\n");
    QString before, after;
    whileOpen([&](frmZIVEVIZU& d) {
        before = d.nsCtrlArgs->toPlainText();
        d.Combo1->setCurrentIndex(3);
        d.Combo1_Click();
        after = d.nsCtrlArgs->toPlainText();
    });
    zvtest::TwoLevels p;
    p.run();
    EXPECT_EQ(before, QStringLiteral("report line 1\nreport line 2\n"));
    EXPECT_TRUE(after.startsWith(QStringLiteral("Application"))) << after.left(200).toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("\nOther Components Running In Process\n")));
    // The box's text is what the log gets.
    EXPECT_EQ(fsSystemText, QString(after).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

TEST(PrintDevice, WithoutAPrinterTheRealDeviceGivesUpAtOnce)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer; nothing is printed from a test";
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(zol::printDevice().PrintLines(QStringLiteral("job"), {QStringLiteral("a line")}));
    EXPECT_LT(t.elapsed(), 10000);
}
