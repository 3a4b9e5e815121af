/*
 * Checks the seams between the program and the platform: scripted message boxes, the window that
 * owns a dialog, the end-of-program hook with Guarded, the fake clock, local time of day, the
 * process launcher and AppError texts. zoltest::dialogs() and zoltest::fakeClock() are test
 * doubles whose state is read back after the calls under test. Guarded runs a body so that
 * EndProgram or an error nobody handles stops the body but not the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QWindow>
#include <ctime>

#include "support/SeamFakes.h"
#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "platform/controls/Forms.h"

using namespace zol;

TEST(Seams, ScriptedMessageBoxAnswersInOrderAndFallsBackToFirstButton)
{
    auto& d = zoltest::dialogs();
    // Only one answer is scripted, so the second MsgBox falls back to the first button of vbYesNo
    // and returns vbYes. Without a title argument the dialog gets the default title.
    d.SetNextAnswer(vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Sure?"), vbYesNo), vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Again?"), vbYesNo | vbQuestion, QStringLiteral("T")), vbYes);
    ASSERT_EQ(d.shown.size(), 2);
    EXPECT_EQ(d.shown[0].title, QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(d.shown[1].title, QStringLiteral("T"));
    EXPECT_EQ(d.shown[1].buttons, vbYesNo | vbQuestion);
}

// A dialog belongs to the window it blocks: the modal dialog already open,
// else the active window; it offers neither minimise nor maximise.
TEST(Seams, ADialogIsOwnedByTheWindowItBlocksWithoutMinimiseOrMaximise)
{
    // Each window is loaded through Forms, shown, and waited on until it is active, since
    // OwnDialog takes the active window as the owner when no modal dialog is open.
    const auto shownWindow = [](const char* name) {
        auto* f = new FormBase(QString::fromLatin1(name));
        Forms::Load(*f);
        f->resize(300, 200);
        f->Show();
        f->activateWindow();
        EXPECT_TRUE(zoltest::waitUntil([f] { return f->isActiveWindow(); }));
        return f;
    };
    // The owner is read as the transient parent of the dialog's native window, or null when there
    // is no native window.
    const auto ownerOf = [](QWidget& dialog) {
        return dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
    };

    FormBase* console = shownWindow("frmMain");
    QMessageBox box;
    OwnDialog(box);
    EXPECT_EQ(ownerOf(box), console->windowHandle());
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);

    FormBase* status = shownWindow("frmStatus");
    QMessageBox second;
    OwnDialog(second);
    EXPECT_EQ(ownerOf(second), status->windowHandle());

    // A dialog without a close box keeps it off.
    QDialog open;
    open.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    OwnDialog(open);
    EXPECT_FALSE(open.windowFlags() & Qt::WindowCloseButtonHint);
    // Once this application-modal dialog is open, it owns the next dialog instead of the active
    // form.
    open.setWindowModality(Qt::ApplicationModal);
    open.show();
    ASSERT_TRUE(zoltest::waitUntil([&] { return QApplication::activeModalWidget() == &open; }));
    QMessageBox onTop;
    OwnDialog(onTop);
    EXPECT_EQ(ownerOf(onTop), open.windowHandle());
}

TEST(Seams, EndProgramHookStopsTheCallerAndEntryGuardSwallowsIt)
{
    EndRecorder end;
    end.install();
    bool after = false;
    // EndProgram stops the body at once, so 'after' stays false, and Guarded stops it there
    // without leaving the test.
    Guarded([&] {
        EndProgram(3);
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(end.lastCode, 3);
}

TEST(Seams, UnhandledAppErrorIsReportedThenEndsTheProgram)
{
    EndRecorder end;
    end.install();
    // The raise of 91 leaves the body. Guarded shows a single message box with the error's
    // standard text and then ends the program once.
    Guarded([] { vb::Raise(91); });
    EXPECT_EQ(end.calls, 1);
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    EXPECT_TRUE(zoltest::dialogs().shown[0].prompt.contains(
        QStringLiteral("Object variable or With block variable not set")));
}

TEST(Seams, FakeClockMovesOnlyWhenToldOrSlept)
{
    auto& c = zoltest::fakeClock();
    const qint64 m = c.MonotonicMs();
    // The fake clock starts at 09:05:07, so Timer() gives 32400 + 300 + 7 = 32707 seconds since
    // midnight. A 250 ms sleep through TheClock() moves both readings by exactly that much.
    EXPECT_DOUBLE_EQ(c.Timer(), 9 * 3600 + 5 * 60 + 7);
    TheClock().SleepMs(250);
    EXPECT_EQ(c.MonotonicMs() - m, 250);
    EXPECT_DOUBLE_EQ(c.Timer(), 9 * 3600 + 5 * 60 + 7.25);
}

// The time of day with the offset asked once a second must agree with a full
// local-time conversion, across a change of offset and the day's edges.
TEST(Seams, LocalTimeOfDayAgreesWithFullConversionAcrossOffsetChanges)
{
    // The loop changes the process time zone through TZ and tzset, so the old setting is saved
    // here and restored at the end.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        const qint64 spring = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 autumn = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 midnight = QDateTime(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // Each base is moved by deltas that cross second and hour edges, near the offset changes,
        // near midnight and at the epoch.
        for (const qint64 base : {spring, autumn, midnight, qint64(0)})
            for (const qint64 delta : {-3600000LL, -500LL, -1LL, 0LL, 250LL, 999LL, 1000LL, 3600000LL, 43200000LL}) {
                const qint64 at = base + delta;
                // Deltas of -1, 999 and 1000 straddle second edges, where an offset looked up only
                // once a second could be stale.
                EXPECT_EQ(LocalMsOfDay(at), QDateTime::fromMSecsSinceEpoch(at).time().msecsSinceStartOfDay())
                    << zone << " at " << at;
            }
    }
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(Seams, RecordingLauncherKeepsProgramAndArgumentList)
{
    auto rec = std::make_unique<RecordingLauncher>();
    // The raw pointer is taken before the unique_ptr moves into launcherSeam, so the recorder can
    // still be inspected once the seam owns it.
    auto* r = rec.get();
    launcherSeam.set(std::move(rec));
    EXPECT_TRUE(launcher().StartDetached(QStringLiteral("/x/zerivizar"), {QStringLiteral("a b;c")}));
    ASSERT_EQ(r->started.size(), 1);
    // The argument containing a space and a semicolon must reach the recorder as one list element,
    // without being split.
    EXPECT_EQ(r->started[0].arguments, QStringList{QStringLiteral("a b;c")});
}

TEST(AppErrorTest, StandardTextsAndOwnNumbers)
{
    EXPECT_EQ(vb::AppError(13).Description, QStringLiteral("Type mismatch"));
    EXPECT_EQ(vb::AppError(457).Description,
              QStringLiteral("This key is already associated with an element of this collection"));
    // An unknown number falls back to the generic application-defined text.
    EXPECT_EQ(vb::AppError(99999).Description, QStringLiteral("Application-defined or object-defined error"));
    EXPECT_EQ(vb::ErrDuplicateOrTooMany, -2147221504L + 111222);
    // ErrServerNotSpecified gives -2147218504, which is 3000 above the same base. A description
    // passed in is kept in place of a standard text.
    vb::AppError own(vb::ErrServerNotSpecified, QStringLiteral("CSocketMgr"), QStringLiteral("Server not specified."));
    EXPECT_EQ(own.Number, -2147218504L);
    EXPECT_EQ(own.Description, QStringLiteral("Server not specified."));
}
