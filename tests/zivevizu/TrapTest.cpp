// The trap, its action codes and limit, the error records and classes, and
// the traced-procedure guard that obeys it.

#include <QDialog>
#include <QTimer>

#include "support/ZiveVizuFakes.h"
#include "ZiveVizuTestSupport.h"
#include "platform/os/EntryGuard.h"

using namespace modZiveVizu;
using zvtest::ZiveVizuTest;

namespace {

// The prompt of the message shown when the trap's error limit or repeat rule ends the program.
const QString kFatalText = QStringLiteral("Duplicate or too many errors - program exiting");

// A traced procedure whose statement at line 10 fails `failures` times
// with error `number`; records which statements ran.
struct Probe {
    int attempts = 0;
    bool ranNext = false;
    bool returned = false;

    // Traces a procedure with one argument, built by a lambda. Statement 10 throws `number` on
    // each of its first `failures` runs. A false result from step means the trap chose to leave
    // the procedure, so run returns early and neither ranNext nor returned is set.
    bool run(const QString& strArg, int failures, long number = vb::ErrInvalidCall)
    {
        Traced t("modProbe", "Function Run", [&] { return Args().add("strArg", strArg); });
        bool result = false;
        if (!t.step(10, [&] {
                ++attempts;
                if (attempts <= failures)
                    vb::Raise(number);
                result = true;
            }))
            return result;
        // Reaching this line depends on the answer. fsRESUME and fsSTOP rerun statement 10 (2
        // attempts in ActionCodeTest), while fsRESUMENEXT skips it (1 attempt).
        t.step(20, [&] { ranNext = true; });
        returned = true;
        return result;
    }
};

}  // namespace

// ---- Action codes ------------------------------------------------------------------

struct ActionCase {
    const char* name;
    TrapAnswer answer;
    // The statement fails once, so 2 means it was retried and succeeded.
    int attempts;      // runs of the failing statement
    bool ranNext;      // the statement after it ran
    bool reachedEnd;   // the procedure ran to its last statement
    friend void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }
};

class ActionCodeTest : public ZiveVizuTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ActionCodeTest, TheProcedureObeysTheAnswer)
{
    // Only the first trap gets this scripted answer.
    const ActionCase& c = GetParam();
    scriptErrorReports().SetNextAnswer(c.answer);
    Probe p;
    p.run(QStringLiteral("a"), 1);
    EXPECT_EQ(p.attempts, c.attempts);
    EXPECT_EQ(p.ranNext, c.ranNext);
    EXPECT_EQ(p.returned, c.reachedEnd);
    EXPECT_EQ(fsTrapCount, 1);
    EXPECT_EQ(fsDepth, 0);  // every way out passes the exit
}

// Both no answer and the unlisted code 3 act like fsCONTINUE: statement 10 runs once, and the
// procedure is left before statement 20.
INSTANTIATE_TEST_SUITE_P(
    Answers, ActionCodeTest,
    ::testing::Values(ActionCase{"Resume", fsRESUME, 2, true, true},
                      ActionCase{"ResumeNext", fsRESUMENEXT, 1, true, true},
                      ActionCase{"Stop", fsSTOP, 2, true, true},
                      ActionCase{"Continue", fsCONTINUE, 1, false, false},
                      ActionCase{"NoAnswer", std::nullopt, 1, false, false},
                      ActionCase{"Unlisted", 3, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZiveVizuTest, AnswerEndEndsTheProgramAtOnceWithoutLeavingTheTrace)
{
    // EndRecorder counts the calls that end the program and keeps the last exit code.
    zol::EndRecorder end;
    end.install();
    scriptErrorReports().SetNextAnswer(fsEND);
    Probe p;
    zol::Guarded([&] { p.run(QStringLiteral("a"), 1); });
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.lastCode, 0);
    EXPECT_FALSE(p.ranNext);
    // With fsEND the trace's exit is never passed, so the depth stays at 1.
    EXPECT_EQ(fsDepth, 1);
}

TEST_F(ZiveVizuTest, TheProceduresOwnNumbersNeverReachTheTrap)
{
    auto& reports = scriptErrorReports();
    bool after = false;
    auto proc = [&](long number) {
        after = false;
        Traced t("ZOLClass", "Property (Get) strUserName");
        // Errors the procedure handles itself: Handling::Next goes on to the next statement
        // without calling the trap, while Handling::Trap sends the error to the report dialog.
        t.onError([](const vb::AppError& e) { return e.Number == vb::ErrServerUnavailable ? Handling::Next : Handling::Trap; });
        if (!t.step(1, [&] { vb::Raise(number); }))
            return;
        t.step(2, [&] { after = true; });
    };
    proc(vb::ErrServerUnavailable);
    EXPECT_TRUE(after);
    EXPECT_EQ(fsTrapCount, 0);
    proc(vb::ErrObjectNotSet);
    EXPECT_FALSE(after);
    EXPECT_EQ(fsTrapCount, 1);
    ASSERT_EQ(reports.shown.size(), 1);
    EXPECT_EQ(reports.shown[0].Number, vb::ErrObjectNotSet);
}

// ---- One error log per report ---------------------------------------------------------

// While the dialog is open the end of the program owes the report its log;
// once the dialog is answered the trap writes it, and a later end must not
// write it again.
struct LogCase {
    const char* name;
    TrapAnswer answer;
    bool endWhileOpen;  // an event ends the program while the dialog is open
    friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
};

class OneLogTest : public ZiveVizuTest, public ::testing::WithParamInterface<LogCase> {};

// With endWhileOpen, the program ends from inside the open dialog. Whichever way it ends, the
// counts must show one report, one log and one end.
TEST_P(OneLogTest, EachReportWritesOneLogHoweverTheProgramEnds)
{
    const LogCase& c = GetParam();
    zol::EndRecorder end;
    end.install();
    auto& reports = scriptErrorReports();
    reports.SetNextAnswer(c.answer);
    if (c.endWhileOpen)
        reports.whileOpen = [] { zol::EndProgram(0); };
    Probe p;
    zol::Guarded([&] { p.run(QStringLiteral("a"), 1); });
    // A program the report left running ends some time later all the same.
    if (end.calls == 0)
        zol::Guarded([] { zol::EndProgram(0); });
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(reports.shown.size(), 1);
    EXPECT_EQ(reports.logsSent, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, OneLogTest,
                         ::testing::Values(LogCase{"AnsweredContinueEndedLater", fsCONTINUE, false},
                                           LogCase{"AnsweredEnd", fsEND, false},
                                           LogCase{"EndedWhileTheDialogIsOpen", fsCONTINUE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The limit ----------------------------------------------------------------------

TEST_F(ZiveVizuTest, TheThirdErrorOfTheRunIsFatalEvenWhenDifferent)
{
    zol::EndRecorder end;
    end.install();
    auto& reports = scriptErrorReports();
    Probe a, b, c;
    // Numbers 5, 6 and 7 differ, so the repeat rule does not apply. Only the count of errors in
    // the run ends it.
    a.run(QStringLiteral("one"), 1, 5);
    b.run(QStringLiteral("two"), 1, 6);
    EXPECT_EQ(reports.shown.size(), 2);
    EXPECT_EQ(reports.logsSent, 2);
    EXPECT_EQ(end.calls, 0);

    zol::Guarded([&] { c.run(QStringLiteral("three"), 1, 7); });
    // The fatal error gets no report of its own; fsBYPASS goes on, and a single message box shows
    // the prompt.
    EXPECT_EQ(reports.shown.size(), 2);  // nothing recorded for the fatal call
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(fsBYPASS);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
              QStringLiteral("Run-time error '-2147110282 (8005b276)':\n\n") + kFatalText);
}

struct RepeatCase {
    const char* name;
    QString secondArgument;
    bool fatal;
    friend void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
};

class RepeatTest : public ZiveVizuTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, AnExactRepeatIsFatalADifferentArgumentIsNot)
{
    zol::EndRecorder end;
    end.install();
    auto& reports = scriptErrorReports();
    Probe first, second;
    // The second call fails with the same procedure, argument and number. Only the argument text
    // tells the two calls apart.
    first.run(QStringLiteral("same"), 1);
    zol::Guarded([&] { second.run(GetParam().secondArgument, 1); });
    EXPECT_EQ(end.calls, GetParam().fatal ? 1 : 0);
    EXPECT_EQ(reports.shown.size(), GetParam().fatal ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Repeat, RepeatTest,
                         ::testing::Values(RepeatCase{"SameArgument", QStringLiteral("same"), true},
                                           RepeatCase{"OtherArgument", QStringLiteral("other"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZiveVizuTest, RetryingTheSameFailureIsAnExactRepeat)
{
    zol::EndRecorder end;
    end.install();
    // The answer sends statement 10 back for a second run. It fails again in exactly the same way,
    // which is fatal at only the second error.
    scriptErrorReports().SetNextAnswer(fsRESUME);
    Probe p;
    zol::Guarded([&] { p.run(QStringLiteral("a"), 2); });
    EXPECT_EQ(p.attempts, 2);
    EXPECT_EQ(end.calls, 1);
}

// Outer -> Middle -> Inner, each traced; the third error happens in Inner.
struct Nested {
    bool middleWentOn = false;
    bool outerWentOn = false;
    bool outerIgnores = false;

    void inner()
    {
        Traced t("modNest", "Sub Inner");
        // The step's result is not checked, because nothing follows it in Inner.
        t.step(1, [] { vb::Raise(vb::ErrTypeMismatch); });
    }
    void middle()
    {
        Traced t("modNest", "Sub Middle");
        if (!t.step(1, [&] { inner(); }))
            return;
        middleWentOn = true;
    }
    void outer()
    {
        Traced t("modNest", "Sub Outer");
        if (outerIgnores)
            ignoring([&] { middle(); });
        else if (!t.step(1, [&] { middle(); }))
            return;
        outerWentOn = true;
    }
};

// Both errors are number 5 but their arguments differ ("1" and "2"), so neither counts as a
// repeat. Together they bring the run to the limit, and the next error is the third.
void twoEarlierErrors()
{
    Probe a, b;
    a.run(QStringLiteral("1"), 1, 5);
    b.run(QStringLiteral("2"), 1, 5);
}

TEST_F(ZiveVizuTest, TheFatalErrorPassesEveryTracedCallerToTheEntryGuard)
{
    zol::EndRecorder end;
    end.install();
    scriptErrorReports();
    twoEarlierErrors();
    Nested n;
    zol::Guarded([&] { n.outer(); });
    // Five traps: the two earlier errors, then Inner, Middle and Outer.
    EXPECT_EQ(fsTrapCount, 5);  // Inner's trap, then Middle's and Outer's in turn
    EXPECT_FALSE(n.middleWentOn);
    EXPECT_FALSE(n.outerWentOn);
    EXPECT_EQ(end.calls, 1);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_TRUE(zoltest::dialogs().shown[0].prompt.endsWith(kFatalText));
}

TEST_F(ZiveVizuTest, ACallerThatIgnoresErrorsStopsTheFatalErrorAndTracingStaysOff)
{
    zol::EndRecorder end;
    end.install();
    scriptErrorReports();
    twoEarlierErrors();
    Nested n;
    n.outerIgnores = true;
    zol::Guarded([&] { n.outer(); });
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(n.outerWentOn);
    // The fatal error has already set bypass, and it stays set after the caller that ignores
    // errors stopped it.
    EXPECT_TRUE(fsBYPASS);

    // From now on procedures run untraced and untrapped.
    const long depth = fsDepth;
    Traced t("modLater", "Sub Later");
    // Under bypass a new Traced is not armed and does not change fsDepth. Its step lets the error
    // escape as vb::AppError.
    EXPECT_FALSE(t.armed());
    EXPECT_EQ(fsDepth, depth);
    EXPECT_THROW(t.step(1, [] { vb::Raise(vb::ErrOverflow); }), vb::AppError);
}

TEST_F(ZiveVizuTest, NothingIsTracedOrTrappedUnderBypass)
{
    writeIni(zvtest::kTraceLogOn);
    makeLogFolder();
    // Bypass is set before anything has started, so tracing never starts and no log file is
    // created.
    fsBYPASS = true;
    auto& reports = scriptErrorReports();
    bool caught = false;
    try {
        Probe p;
        p.run(QStringLiteral("a"), 1);
    } catch (const vb::AppError& e) {
        caught = e.Number == vb::ErrInvalidCall;
    }
    EXPECT_TRUE(caught);
    EXPECT_FALSE(fsStarted);
    EXPECT_EQ(fsDepth, 0);
    EXPECT_EQ(fsTrapCount, 0);
    EXPECT_TRUE(reports.shown.isEmpty());
    EXPECT_TRUE(filesUnder(logFolder()).isEmpty());
}

// ---- Records ---------------------------------------------------------------------------

TEST_F(ZiveVizuTest, ErrorInSubMainIsRecordedAndItsLineGoesToTheSinks)
{
    writeIni(zvtest::kTraceLogOn);
    makeLogFolder();
    auto& reports = scriptErrorReports();
    {
        Traced t("libMain", "Sub Main");
        t.step(20, [] { vb::Raise(vb::ErrInvalidCall); });
    }
    ASSERT_EQ(reports.shown.size(), 1);
    const ErrorRecord& r = reports.shown[0];
    // The module and procedure texts given to the trap come first, and the trace stack's names are
    // chained after " << ".
    EXPECT_EQ(r.Module, QStringLiteral("libMain\r\n << libMain"));
    EXPECT_EQ(r.Procedure, QStringLiteral("Sub Main\r\n() << Sub Main"));
    EXPECT_EQ(r.LineNumber, 20);
    EXPECT_EQ(r.Number, 5);
    EXPECT_EQ(r.Category, QStringLiteral("General run-time error"));
    EXPECT_EQ(r.Source, QStringLiteral("ZOLServerTest (local)"));
    EXPECT_EQ(r.Description, QStringLiteral("Invalid procedure call or argument"));
    EXPECT_EQ(fsNestedCount, 0);
    // Entry 0 of the stack copy holds the depth, and entry 1 holds "depth : module : procedure :
    // arguments".
    EXPECT_EQ(fsStackCopy[0], QStringLiteral(" 1"));
    EXPECT_EQ(fsStackCopy[1], QStringLiteral(" 1 : libMain : Sub Main : ()"));
    EXPECT_EQ(fsSystemText, QStringLiteral("system report"));
    EXPECT_TRUE(traceLog().contains(
        QStringLiteral("\r\n\r\n[ZOLServerTest] ERROR 5 at libMain\r\n << libMain : Sub Main\r\n() << Sub Main : Line 20 : "
                       "Invalid procedure call or argument\r\n\r\n")));
    // Counts only the trace's own lines; the ERROR line written to the log is not added.
    EXPECT_EQ(fsTraceCount, 2);  // the error line is not counted
}

TEST_F(ZiveVizuTest, TheProgramsOwnErrorAboveTheBaseIsRecordedWithItsOwnNumber)
{
    auto& reports = scriptErrorReports();
    {
        Traced t("CSocketMgr", "Function MakeConnection");
        t.step(3, [] { vb::Raise(vb::ErrServerNotSpecified, {}, QStringLiteral("Server not specified.")); });
    }
    ASSERT_EQ(reports.shown.size(), 1);
    // The recorded number is 3000. The category does not match what pfErrClass(3000) gives in the
    // class table ("Data Access"), but it does match the class of negative numbers. So the
    // category follows the number as raised, not the number recorded.
    EXPECT_EQ(reports.shown[0].Number, 3000);
    EXPECT_EQ(reports.shown[0].Category, QStringLiteral("Remote OLE Automation error"));
    EXPECT_EQ(reports.shown[0].Description,
              QStringLiteral("Application-defined or object-defined error : Server not specified."));
}

TEST_F(ZiveVizuTest, AComponentErrorIsRemoteAndAnEmptyTraceLeavesTheNamesEmpty)
{
    auto& reports = scriptErrorReports();
    fsSTART();
    // fsERROR is called directly, with no Traced, so the trace names after " << " are empty. With
    // no answer scripted, the call returns fsCONTINUE.
    const TrapAnswer a = fsERROR(QStringLiteral("frmMain\r\n"), QStringLiteral("Sub X\r\n()"),
                                 vb::AppError(vb::ErrDuplicateKey, QStringLiteral("ZOLKernel"), {}, 4));
    EXPECT_EQ(a, TrapAnswer(fsCONTINUE));
    ASSERT_EQ(reports.shown.size(), 1);
    // The source differs from the program's own, so it is marked " (remote)".
    EXPECT_EQ(reports.shown[0].Source, QStringLiteral("ZOLKernel (remote)"));
    EXPECT_EQ(reports.shown[0].Module, QStringLiteral("frmMain\r\n << "));
    EXPECT_EQ(reports.shown[0].Procedure, QStringLiteral("Sub X\r\n() << "));
    EXPECT_EQ(reports.shown[0].Category, QStringLiteral("ODBC error"));
    EXPECT_EQ(fsNestedCount, 0);
}

TEST_F(ZiveVizuTest, BeyondAThousandLevelsTheTrapReportsItselfAndAnswersNothing)
{
    auto& reports = scriptErrorReports();
    fsSTART();
    // Deeper than 1000 levels, the trap does not record anything. It shows its own error 9 in a
    // message box and returns no answer.
    fsDepth = 1001;
    const TrapAnswer a = fsERROR(QStringLiteral("m\r\n"), QStringLiteral("Sub P\r\n()"), vb::AppError(5, {}, {}, 1));
    EXPECT_FALSE(a.has_value());
    EXPECT_TRUE(reports.shown.isEmpty());
    EXPECT_EQ(reports.logsSent, 0);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
              QStringLiteral("fsERROR() generated error 9, 'Subscript out of range', inside ZIVEVIZU\r\n"));
}

// ---- Remote error sources -------------------------------------------------------------

TEST_F(ZiveVizuTest, ARemoteSourceIsDecodedIntoChainedRecords)
{
    auto& reports = scriptErrorReports();
    {
        Traced t("MFProxy", "Sub GetSettings");
        t.step(7, [] {
            // The source is split on "!". The first field gives the number of remote levels (2).
            // Each level then has component, module, procedure, line and number, with the deepest
            // level written first, so CompA fills fsErrors[2] and CompB fills fsErrors[1].
            throw vb::AppError(vb::ErrAutomation,
                               QStringLiteral("2!CompA!modA!Sub A!10!91!CompB!modB!Sub B!x!53"), QStringLiteral("ignored"));
        });
    }
    ASSERT_EQ(reports.shown.size(), 1);
    EXPECT_EQ(fsNestedCount, 2);
    const ErrorRecord& r2 = fsErrors[2];
    EXPECT_EQ(r2.Source, QStringLiteral("CompA (remote)"));
    EXPECT_EQ(r2.Module, QStringLiteral("modA"));
    EXPECT_EQ(r2.Procedure, QStringLiteral("Sub A"));
    EXPECT_EQ(r2.LineNumber, 10);
    EXPECT_EQ(r2.Number, 91);
    EXPECT_EQ(r2.Description, QStringLiteral("Object variable or With block variable not set"));
    // This is 440's class, not 91's, even though the remote number is 91.
    EXPECT_EQ(r2.Category, QStringLiteral("Object Linking and Embedding"));  // the class of the trapped number
    const ErrorRecord& r1 = fsErrors[1];
    // Each lower level chains its own field and then " << " and the fields of the levels above it.
    EXPECT_EQ(r1.Source, QStringLiteral("CompB (remote) << CompA (remote)"));
    EXPECT_EQ(r1.LineNumber, 0);  // "x" is no number
    EXPECT_EQ(r1.Number, 53);     // the last field carries the " (remote)" mark
    const ErrorRecord& r0 = reports.shown[0];
    // Record 0 is the local error. Its fields end with the chains of every remote level.
    EXPECT_EQ(r0.Source, QStringLiteral("ZOLServerTest (local) << CompB (remote) << CompA (remote)"));
    EXPECT_EQ(r0.Module, QStringLiteral("MFProxy\r\n << MFProxy << modB << modA"));
    EXPECT_EQ(r0.Procedure, QStringLiteral("Sub GetSettings\r\n() << Sub GetSettings << Sub B << Sub A"));
    EXPECT_EQ(r0.Number, 440);
    EXPECT_EQ(r0.Description, QStringLiteral("Remote Automation error"));
    EXPECT_EQ(r0.Category, QStringLiteral("Object Linking and Embedding"));
    EXPECT_EQ(r0.LineNumber, 7);
}

TEST_F(ZiveVizuTest, MissingRemoteFieldsReadUnknownAndLevelsAboveTenAreDropped)
{
    scriptErrorReports();
    fsSTART();
    // Only the component and module of level 2 are given. The module, being the last field
    // present, takes the " (remote)" mark. The missing procedure reads "<unknown>", the missing
    // number reads 0, and level 1 is missing entirely.
    fsERROR(QStringLiteral("m\r\n"), QStringLiteral("Sub P\r\n()"), vb::AppError(440, QStringLiteral("2!CompA!modA"), {}, 1));
    EXPECT_EQ(fsNestedCount, 2);
    EXPECT_EQ(fsErrors[2].Module, QStringLiteral("modA (remote)"));
    EXPECT_EQ(fsErrors[2].Procedure, QStringLiteral("<unknown>"));
    EXPECT_EQ(fsErrors[2].Number, 0);
    EXPECT_EQ(fsErrors[1].Source, QStringLiteral("<unknown> (remote) << CompA (remote)"));

    QString source = QStringLiteral("12");
    // Builds groups for levels 12 down to 1. Each group looks like "!C12!M12!P12!12!112", with the
    // number equal to the level plus 100.
    for (int level = 12; level >= 1; --level)
        source += QStringLiteral("!C%1!M%1!P%1!%1!%2").arg(level).arg(level + 100);
    fsERROR(QStringLiteral("m\r\n"), QStringLiteral("Sub Q\r\n()"), vb::AppError(440, source, {}, 2));
    // Only ten levels are kept. Levels 11 and 12, written first, are dropped, so the chains stop
    // at M10.
    EXPECT_EQ(fsNestedCount, 10);
    EXPECT_EQ(fsErrors[10].Module, QStringLiteral("M10"));
    EXPECT_EQ(fsErrors[1].Module, QStringLiteral("M1 << M2 << M3 << M4 << M5 << M6 << M7 << M8 << M9 << M10"));
    EXPECT_EQ(fsErrors[1].Number, 101);
}

// ---- Classes ---------------------------------------------------------------------------

TEST(ErrorClass, NumbersMapToTheirClassNames)
{
    const std::pair<long, const char*> cases[] = {
        {70, "Network "}, {91, "Non-initialzed object or variant"}, {440, "Object Linking and Embedding"},
        {3006, "ODBC Network"}, {3452, "Replication"}, {0, "User defined "}, {2, "User defined "},
        {5, "General run-time"}, {53, "File System (disk, directory or file) access"}, {457, "ODBC"},
        {3000, "Data Access"}, {32767, "Custom Control or user defined"}, {32010, "Grid control"},
        {35601, "Windows 95 Custom Control"}, {40516, "Remote Data Control (RDC)"}, {99999, "User defined "},
        {-5, "Remote OLE Automation"}, {vb::ErrDuplicateOrTooMany, "Remote OLE Automation"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(pfErrClassName(pfErrClass(number)), QString::fromLatin1(name)) << number;
    // 1 is used as a class index that has no name.
    EXPECT_EQ(pfErrClassName(1), QStringLiteral("Unknown Error Class"));
    // "Network " ends in a space, so adding pfText(16) gives two spaces before "error".
    EXPECT_EQ(pfErrClassName(pfErrClass(70)) + pfText(16), QStringLiteral("Network  error"));
}

// ---- Waiting for the dialog ---------------------------------------------------------------

TEST_F(ZiveVizuTest, EntriesWaitForTheOpenDialogAndNotForAFlagLeftBehind)
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    fsDialogActive = true;
    QTimer::singleShot(20, [&] {
        fsDialogActive = false;
        dialog.hide();
    });
    // fsPUSH waits while the modal dialog is open and the flag is set. The timer clears both after
    // about 20 ms, so fsPUSH can only return after that.
    fsPUSH("frmMain", "Sub tmrPoll_Timer", "()");
    EXPECT_FALSE(fsDialogActive);  // it went on only once the dialog had closed
    EXPECT_EQ(fsDepth, 1);

    // A dialog that has gone releases the wait even if the flag stayed set.
    dialog.show();
    fsDialogActive = true;
    // This time only the dialog closes and the flag stays set. fsPOP must still return once no
    // modal dialog is open.
    QTimer::singleShot(20, [&] { dialog.hide(); });
    fsPOP("frmMain", "Sub tmrPoll_Timer", "()");
    EXPECT_TRUE(fsDialogActive);
    EXPECT_EQ(fsDepth, 0);
}

// ---- Argument texts ---------------------------------------------------------------------

TEST(Arguments, TextsOfEachKind)
{
    const std::pair<QString, const char*> cases[] = {
        {Args(), "()"},
        {Args().add("plngHandle", 42).add("strName", QStringLiteral("GL01")).add("booOn", true).add("dbl", 1.5),
         "(plngHandle=42, strName=GL01, booOn=True, dbl=1.5)"},
        {Args().object("pcol", "ZOLCollection").object("MH", "ZOLSocketManage.udtMessageHeader"),
         "(pcol=<ZOLCollection>, MH=<ZOLSocketManage.udtMessageHeader>)"},
        {Args().array("strArray"), "(strArray()=<Array>)"},
        {Args().withDefault("booShow", "<Boolean = True>"), "(booShow=<Boolean = True>)"},
        {Args().optional("strFileName", "a.txt").optional("DefaultValue", {}, false),
         "(strFileName=<Optional>a.txt, DefaultValue=<Optional><Missing>)"},
        {Args().variant("v1", 7).variant("v2", QStringLiteral("t")).variant("v3", QVariant()).variant("v4", QVariantList{1}),
         "(v1=7, v2=t, v3=<Variant>, v4=<Variant>)"},
        {Args().secret("strSessionID", QStringLiteral("abc")).secret("strKeyString1", QString(40, 'k')),
         "(strSessionID=********, strKeyString1=********)"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, QString::fromLatin1(expected));
}

TEST_F(ZiveVizuTest, ArgumentTextIsBuiltFromCurrentValuesAndSecretsNeverShow)
{
    // CircularLog=1 turns on the circular log, so the error reaches circ0001.log as well as the
    // trace log.
    writeIni(zvtest::kTraceLogOn + "[Log File]\r\nCircularLog=1\r\n");
    makeLogFolder();
    auto& reports = scriptErrorReports();
    const QString sid = QStringLiteral("S3CRET-SESSION");
    auto proc = [&](QString& strVal, const QString& strSessionID) {
        // The lambda builds the argument text at entry. The log keeps that entry text ("first"),
        // while the error record builds it again from current values ("changed").
        Traced t("ZOLClass", "Property (Let) strSessionID",
                 [&] { return Args().add("strVal", strVal).secret("strSessionID", strSessionID); });
        strVal = QStringLiteral("changed");
        t.step(4, [] { vb::Raise(vb::ErrObjectNotSet); });
    };
    QString val = QStringLiteral("first");
    proc(val, sid);

    ASSERT_EQ(reports.shown.size(), 1);
    EXPECT_TRUE(reports.shown[0].Procedure.contains(QStringLiteral("(strVal=changed, strSessionID=********)")));
    const QString log = traceLog();
    EXPECT_TRUE(log.contains(QStringLiteral("->ZOLClass : Property (Let) strSessionID : (strVal=first, strSessionID=********)")));
    // The exit line repeats the entry as it was stored.
    EXPECT_TRUE(log.contains(QStringLiteral("<-ZOLClass : Property (Let) strSessionID : (strVal=first, strSessionID=********)")));

    const QString circular = QString::fromLatin1(zoltest::readFile(logFolder() + QStringLiteral("circ0001.log")));
    EXPECT_TRUE(circular.contains(QStringLiteral("ERROR 91")));
    // Checks every sink for the secret: the trace log, the circular log, the copied stack and the
    // recorded procedure.
    for (const QString& text : {log, circular, fsStackCopy.join(QString()), reports.shown[0].Procedure})
        EXPECT_FALSE(text.contains(QStringLiteral("S3CRET"))) << text.toStdString();
}
