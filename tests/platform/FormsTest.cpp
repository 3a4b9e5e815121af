/*
 * Tests the Forms registry and FormBase windows. TForm<C> gives each letter its own window class.
 * Its Load, QueryUnload and Unload steps append to a shared journal and then call per-class static
 * hooks, so a test can both read the order of steps and inject cancels, nested unloads or errors.
 * SetUp empties the journal and the hooks before each test, because they are static and would
 * otherwise carry over between tests. An unloaded window is deleted later, so tests call
 * runDeferredDeletes before checking that a QPointer went null or that Get builds a new window.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <functional>

#include "runtime/AppError.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"

using namespace zol;

namespace {

// What the windows' steps did, in order: "Load frmA", "Query frmA 1", ...
QStringList& journal()
{
    // A function-local static, so the journal exists before any window's step runs and lasts
    // across tests; SetUp clears it.
    static QStringList j;
    return j;
}

// One window class per letter, so that Forms::Get<> sees distinct classes.
// Each test starts with the hooks empty (FormsTest).
template <char C>
class TForm : public FormBase {
public:
    // The name is "frm" followed by the letter, so TForm<'B'> is "frmB", the text that the journal
    // and LoadedNames show.
    TForm() : FormBase(QStringLiteral("frm") + QChar(C)) {}

    // Static inline, so one hook is shared by every object of a letter's class, including a new
    // window loaded after the old one was unloaded.
    static inline std::function<void(TForm&)> onLoad;
    // Gets Cancel by reference and the unload mode; a hook stops the unload by setting Cancel
    // nonzero.
    static inline std::function<void(TForm&, int&, int)> onQuery;
    static inline std::function<void(TForm&, int&)> onUnload;
    // Counts Form_Resize calls across all objects of the class; SetUp resets it to 0.
    static inline int resizes = 0;

protected:
    // The journal entry is written before the hook runs, so it is recorded even when the hook
    // unloads the window or raises.
    void Form_Load() override
    {
        journal() << QStringLiteral("Load ") + Name();
        if (onLoad)
            onLoad(*this);
    }
    void Form_QueryUnload(int& Cancel, int UnloadMode) override
    {
        // The mode is journaled as a number: "Query frmA 1" when Forms::Unload is called without a
        // mode, and "Query frmA 0" for the close box, as the tests below expect.
        journal() << QStringLiteral("Query %1 %2").arg(Name()).arg(UnloadMode);
        if (onQuery)
            onQuery(*this, Cancel, UnloadMode);
    }
    void Form_Unload(int& Cancel) override
    {
        journal() << QStringLiteral("Unload ") + Name();
        if (onUnload)
            onUnload(*this, Cancel);
    }
    void Form_Resize() override { ++resizes; }
};

using FormA = TForm<'A'>;
using FormB = TForm<'B'>;
using FormC = TForm<'C'>;
using FormD = TForm<'D'>;

// Delivers pending DeferredDelete events without running an event loop; this is when windows
// scheduled with deleteLater are actually destroyed.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the Number of a vb::AppError thrown by f, or 0 when f returns normally; any other
// exception type propagates.
long errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vb::AppError& e) {
        return e.Number;
    }
    return 0;
}

// Every test starts with an empty journal and no hooks.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal().clear();
        // Each letter's class has its own statics, so all four classes must be cleared.
        clearHooks<FormA>();
        clearHooks<FormB>();
        clearHooks<FormC>();
        clearHooks<FormD>();
    }

private:
    template <class F>
    static void clearHooks()
    {
        F::onLoad = nullptr;
        F::onQuery = nullptr;
        F::onUnload = nullptr;
        F::resizes = 0;
    }
};

}  // namespace

TEST_F(FormsTest, GetLoadsOnFirstTouchOnceHiddenAndInLoadOrder)
{
    // Before any Get, FormB is not registered, and IfLoaded reports null without loading it.
    EXPECT_EQ(Forms::IfLoaded<FormB>(), nullptr);
    FormB& b = Forms::Get<FormB>();
    FormA& a = Forms::Get<FormA>();
    // A second Get returns the same object and does not run Form_Load again, as the journal check
    // below shows.
    EXPECT_EQ(&Forms::Get<FormB>(), &b);
    EXPECT_EQ(Forms::IfLoaded<FormA>(), &a);

    EXPECT_EQ(journal(), QStringList({"Load frmB", "Load frmA"}));
    EXPECT_TRUE(b.IsLoaded());
    EXPECT_FALSE(b.Visible());
    // LoadedNames and Item follow load order (B before A), not the order of the letters.
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB", "frmA"}));
    EXPECT_EQ(Forms::Count(), 2);
    EXPECT_EQ(&Forms::Item(0), &b);
    EXPECT_EQ(&Forms::Item(1), &a);
    // Any index outside 0..Count()-1 raises ErrSubscript, on either side.
    EXPECT_EQ(errorNumberOf([] { Forms::Item(2); }), vb::ErrSubscript);
    EXPECT_EQ(errorNumberOf([] { Forms::Item(-1); }), vb::ErrSubscript);

    // Get leaves the window hidden; Show then makes it visible without a second Load.
    b.Show();
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(journal().size(), 2);  // showing a loaded window does not load it again
}

TEST_F(FormsTest, ShowLoadsAWindowMadeWithNew)
{
    // A window made with new is neither loaded nor registered, and its handle stays 0 until Show
    // loads it.
    auto* c = new FormC;
    EXPECT_FALSE(c->IsLoaded());
    EXPECT_EQ(c->hWnd(), 0);
    c->Show();
    EXPECT_TRUE(c->IsLoaded());
    EXPECT_TRUE(c->Visible());
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmC"}));
    EXPECT_EQ(journal(), QStringList({"Load frmC"}));
}

TEST_F(FormsTest, InstanceMakesTheOneWindowWithoutLoadingItUntilShownOrGot)
{
    // Instance creates the class's single object without running Form_Load, so IfLoaded still
    // reports null and the journal stays empty.
    FormD& d = Forms::Instance<FormD>();
    EXPECT_EQ(&Forms::Instance<FormD>(), &d);
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(Forms::IfLoaded<FormD>(), nullptr);
    EXPECT_TRUE(journal().isEmpty());

    d.Show();
    EXPECT_EQ(journal(), QStringList({"Load frmD"}));
    EXPECT_EQ(Forms::IfLoaded<FormD>(), &d);
    EXPECT_EQ(&Forms::Get<FormD>(), &d);  // the same window, not loaded again
    EXPECT_EQ(journal().size(), 1);

    FormC& c = Forms::Instance<FormC>();
    EXPECT_EQ(&Forms::Get<FormC>(), &c);  // Get loads the window Instance made
    EXPECT_TRUE(c.IsLoaded());
}

TEST_F(FormsTest, HandlesAreStableDistinctAndNeverGivenAgain)
{
    FormA& a = Forms::Get<FormA>();
    FormB& b = Forms::Get<FormB>();
    // The handle is fixed once the window is loaded and does not change across Show and Move.
    const auto ha = a.hWnd();
    EXPECT_NE(ha, 0);
    EXPECT_NE(ha, b.hWnd());
    a.Show();
    a.Move(1500, 1500, 3000, 3000);
    EXPECT_EQ(a.hWnd(), ha);

    ASSERT_TRUE(Forms::Unload(a));
    // The deferred delete is flushed so that the next Get must build a new object; its handle
    // differs from both earlier handles.
    runDeferredDeletes();
    FormA& again = Forms::Get<FormA>();
    EXPECT_NE(again.hWnd(), ha);
    EXPECT_NE(again.hWnd(), b.hWnd());
}

TEST_F(FormsTest, UnloadHidesRemovesDeletesLaterAndNextGetLoadsAFreshWindow)
{
    FormA& a = Forms::Get<FormA>();
    Forms::Get<FormB>();
    a.Show();
    // The QPointer tells whether the unloaded object has been destroyed yet.
    QPointer<FormA> old(&a);

    // Unload hides the window, drops it from the registry and schedules deletion, but the object
    // stays alive until deferred deletes run.
    EXPECT_TRUE(Forms::Unload(a));
    ASSERT_FALSE(old.isNull());  // still usable by code on the stack
    EXPECT_FALSE(old->IsLoaded());
    EXPECT_FALSE(old->Visible());
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB"}));
    EXPECT_EQ(Forms::IfLoaded<FormA>(), nullptr);
    // Unloading a window that is already unloaded returns true and adds nothing to the journal.
    EXPECT_TRUE(Forms::Unload(*old));  // already unloaded: nothing runs
    // Show or Load on an unloaded object raises error 364 instead of loading it again.
    EXPECT_EQ(errorNumberOf([&] { old->Show(); }), 364);
    EXPECT_EQ(errorNumberOf([&] { Forms::Load(*old); }), 364);

    runDeferredDeletes();
    EXPECT_TRUE(old.isNull());
    FormA& fresh = Forms::Get<FormA>();
    EXPECT_TRUE(fresh.IsLoaded());
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB", "frmA"}));
    // The new window runs Form_Load again.
    EXPECT_EQ(journal(), QStringList({"Load frmA", "Load frmB", "Query frmA 1", "Unload frmA", "Load frmA"}));
}

TEST_F(FormsTest, EveryUnloadModeReachesQueryUnload)
{
    // Each pass of the loop loads a new FormA, because the previous pass unloaded it.
    for (int mode : {vbFormControlMenu, vbFormCode, vbAppWindows, vbAppTaskManager}) {
        journal().clear();
        FormA& a = Forms::Get<FormA>();
        EXPECT_TRUE(Forms::Unload(a, mode));
        EXPECT_EQ(journal(), QStringList({"Load frmA", QStringLiteral("Query frmA %1").arg(mode), "Unload frmA"}))
            << "mode " << mode;
    }
}

TEST_F(FormsTest, CancelInQueryUnloadOrUnloadKeepsTheWindow)
{
    int cancelIn = 0;  // 1: query unload, 2: unload
    // cancelIn picks which step cancels. With 1 the query cancels and Form_Unload never runs,
    // leaving one journal entry; with 2 both steps run, leaving two.
    FormA::onQuery = [&](FormA&, int& Cancel, int) { Cancel = cancelIn == 1; };
    FormA::onUnload = [&](FormA&, int& Cancel) { Cancel = cancelIn == 2; };
    FormA& a = Forms::Get<FormA>();
    a.Show();

    for (int where : {1, 2}) {
        cancelIn = where;
        journal().clear();
        EXPECT_FALSE(Forms::Unload(a)) << where;
        EXPECT_TRUE(a.IsLoaded());
        EXPECT_TRUE(a.Visible());
        EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmA"}));
        EXPECT_EQ(journal().size(), where) << "Form_Unload runs only when the query did not cancel";
    }
    // With neither hook cancelling, the same window now unloads and the registry empties.
    cancelIn = 0;
    EXPECT_TRUE(Forms::Unload(a));
    EXPECT_EQ(Forms::Count(), 0);
}

TEST_F(FormsTest, CloseBoxIsModeZeroAndQueryUnloadMayHideInstead)
{
    // The status window's way: closing it by the user only hides it.
    FormA::onQuery = [](FormA& f, int& Cancel, int mode) {
        // Only the close box (mode 0) is turned into a hide; an Unload from code would still
        // unload the window.
        if (mode == vbFormControlMenu) {
            Cancel = 1;
            f.Hide();
        }
    };
    FormA& a = Forms::Get<FormA>();
    a.Show();
    // close() returns false because QueryUnload cancelled, and the window is only hidden.
    EXPECT_FALSE(a.close());
    EXPECT_TRUE(a.IsLoaded());
    EXPECT_FALSE(a.Visible());
    EXPECT_EQ(journal(), QStringList({"Load frmA", "Query frmA 0"}));

    // A window that lets the user close it is unloaded.
    FormB& b = Forms::Get<FormB>();
    b.Show();
    QPointer<FormB> pb(&b);
    // With no hook, the close event unloads the window, so close() returns true and the object
    // reports unloaded while it is still alive.
    EXPECT_TRUE(b.close());
    EXPECT_FALSE(pb->IsLoaded());
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmA"}));
    // mid(2) skips frmA's two entries.
    EXPECT_EQ(journal().mid(2), QStringList({"Load frmB", "Query frmB 0", "Unload frmB"}));
}

TEST_F(FormsTest, WindowThatUnloadsItselfInFormLoad)
{
    // The window unloads itself from inside Form_Load. Get still returns the object, but it ends
    // unloaded and unregistered.
    FormA::onLoad = [](FormA& f) { Forms::Unload(f); };
    FormA& a = Forms::Get<FormA>();
    QPointer<FormA> p(&a);
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(Forms::Count(), 0);
    EXPECT_EQ(Forms::IfLoaded<FormA>(), nullptr);
    // Show raises 364 on it as on any unloaded window, and the window stays hidden.
    EXPECT_EQ(errorNumberOf([&] { a.Show(); }), 364);
    EXPECT_FALSE(a.Visible());
    runDeferredDeletes();
    EXPECT_TRUE(p.isNull());

    FormA::onLoad = nullptr;
    FormA& fresh = Forms::Get<FormA>();
    EXPECT_TRUE(fresh.IsLoaded());
    EXPECT_EQ(journal(), QStringList({"Load frmA", "Query frmA 1", "Unload frmA", "Load frmA"}));
}

TEST_F(FormsTest, UnloadAllEnteredAgainFromFormUnloadUnloadsEachWindowOnce)
{
    // The console's unload step closes everything down again, and a window
    // unloaded meanwhile loads another (a status line loading its window).
    FormB::onUnload = [](FormB&, int&) { Forms::UnloadAll(vbFormCode, true); };
    // FormC's unload step loads FormD in the middle of the sweep, and the journal shows that the
    // sweep also unloads D.
    FormC::onUnload = [](FormC&, int&) { Forms::Get<FormD>(); };
    Forms::Get<FormA>();
    Forms::Get<FormB>();
    Forms::Get<FormC>();

    Forms::UnloadAll(vbFormCode, true);

    EXPECT_EQ(Forms::Count(), 0);
    EXPECT_EQ(journal(), QStringList({"Load frmA", "Load frmB", "Load frmC",
                                      "Query frmA 1", "Unload frmA",
                                      "Query frmB 1", "Unload frmB",
                                      "Query frmC 1", "Unload frmC", "Load frmD",
                                      "Query frmD 1", "Unload frmD"}));
}

TEST_F(FormsTest, ClosingTheConsoleThatEndsTheProgramFromItsUnloadStep)
{
    // The user closes the main window; its unload step closes everything
    // down and ends the program, which must not escape the close event.
    EndRecorder end;
    // end records the calls to EndProgram in end.calls, which the test expects to be 1.
    end.install();
    FormB::onUnload = [](FormB&, int&) {
        Forms::UnloadAll(vbFormCode, true);
        EndProgram(0);
    };
    Forms::Get<FormA>();
    FormB& b = Forms::Get<FormB>();
    Forms::Get<FormC>();
    b.Show();
    // The close event runs Query with mode 0 and then Form_Unload, which unloads A and C and calls
    // EndProgram; the test only goes on if nothing escapes close().
    b.close();
    EXPECT_EQ(end.calls, 1);
    // mid(3) skips the three Load entries.
    EXPECT_EQ(journal().mid(3), QStringList({"Query frmB 0", "Unload frmB", "Query frmA 1", "Unload frmA",
                                             "Query frmC 1", "Unload frmC"}));
}

TEST_F(FormsTest, UnloadAllLeavesACancellingWindowAndGoesOn)
{
    // FormB cancels only for vbAppWindows, so UnloadAll in that mode unloads A and C and leaves B
    // loaded.
    FormB::onQuery = [](FormB&, int& Cancel, int mode) { Cancel = mode == vbAppWindows; };
    Forms::Get<FormA>();
    Forms::Get<FormB>();
    Forms::Get<FormC>();
    Forms::UnloadAll(vbAppWindows);
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB"}));
}

TEST_F(FormsTest, ErrorsOfTheWindowsStepsReachTheCallerAndLeaveTheRegistrySound)
{
    // An error raised in Form_Load propagates out of Get, yet the window is already registered and
    // loaded.
    FormA::onLoad = [](FormA&) { vb::Raise(vb::ErrObjectNotSet); };
    EXPECT_EQ(errorNumberOf([] { Forms::Get<FormA>(); }), vb::ErrObjectNotSet);
    ASSERT_NE(Forms::IfLoaded<FormA>(), nullptr);  // loaded although its load step failed
    EXPECT_TRUE(Forms::IfLoaded<FormA>()->IsLoaded());
    FormA::onLoad = nullptr;
    // This Get finds the registered window and does not load it again, so "Load frmA" appears only
    // once.
    Forms::Get<FormA>();
    EXPECT_EQ(journal().count("Load frmA"), 1);

    FormB::onUnload = [](FormB&, int&) { vb::Raise(vb::ErrServerUnavailable); };
    FormB& b = Forms::Get<FormB>();
    // An error from Form_Unload reaches the caller of Unload and leaves the window loaded.
    EXPECT_EQ(errorNumberOf([&] { Forms::Unload(b); }), vb::ErrServerUnavailable);
    EXPECT_TRUE(b.IsLoaded());

    // One failing window does not keep the others loaded; its error comes last.
    Forms::Get<FormC>();
    // UnloadAll goes on past B's failure, unloads A and C, and then rethrows B's error.
    EXPECT_EQ(errorNumberOf([] { Forms::UnloadAll(); }), vb::ErrServerUnavailable);
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB"}));

    FormB::onUnload = nullptr;
    EXPECT_TRUE(Forms::Unload(b));
    EXPECT_EQ(Forms::Count(), 0);
}

TEST_F(FormsTest, DeletingALoadedWindowTakesItOffTheList)
{
    FormA& a = Forms::Get<FormA>();
    Forms::Get<FormB>();
    // Deleting a registered window directly takes it off the registry, so the next Get loads a new
    // one.
    delete &a;
    EXPECT_EQ(Forms::LoadedNames(), QStringList({"frmB"}));
    EXPECT_EQ(Forms::IfLoaded<FormA>(), nullptr);
    EXPECT_TRUE(Forms::Get<FormA>().IsLoaded());
}

TEST_F(FormsTest, TwipsConversion)
{
    struct Case { int twips; int pixels; };
    // The cases fit 15 twips per pixel, rounded to the nearest pixel: 1440 gives 96, 7 gives 0
    // (0.47), 8 gives 1 (0.53), -8 gives -1, and 12000 gives 800.
    for (const Case c : {Case{1440, 96}, Case{0, 0}, Case{15, 1}, Case{7, 0}, Case{8, 1},
                         Case{-1440, -96}, Case{-8, -1}, Case{12000, 800}}) {
        EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(PixelsToTwips(96), 1440);

    QWidget parent;
    QWidget child(&parent);
    // Dividing the twips 150, 300, 1440 and 375 by 15 gives the pixel geometry 10, 20, 96, 25.
    PlaceTwips(&child, 150, 300, 1440, 375);
    EXPECT_EQ(child.geometry(), QRect(10, 20, 96, 25));
    // A null widget must pass without a crash.
    PlaceTwips(nullptr, 0, 0, 0, 0);
}

TEST_F(FormsTest, GeometryInTwipsCaptionEnabledAndResizeHook)
{
    FormA& a = Forms::Get<FormA>();
    a.Move(0, 0, 14000, 12000);
    // 14000 / 15 = 933.3 rounds to 933 pixels, which reads back as 933 * 15 = 13995 twips; 12000
    // divides exactly into 800 pixels.
    EXPECT_EQ(a.Width(), 13995);  // whole pixels: 14000 twips are 933 pixels
    EXPECT_EQ(a.Height(), 12000);
    // Move with only Left changes Left and keeps Top and the size.
    a.Move(1500);
    EXPECT_EQ(a.Left(), 1500);
    EXPECT_EQ(a.Top(), 0);
    EXPECT_EQ(a.Height(), 12000);
    a.SetTop(300);
    a.SetWidth(3000);
    a.SetHeight(1500);
    EXPECT_EQ(QRect(a.Left(), a.Top(), a.Width(), a.Height()), QRect(1500, 300, 3000, 1500));

    a.SetCaption(QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(a.Caption(), QStringLiteral("ZOLServerTest"));
    a.SetEnabled(false);
    EXPECT_FALSE(a.Enabled());

    a.Show();
    const int afterShow = FormA::resizes;
    // Show causes at least one Form_Resize, and a later SetWidth adds more once events are
    // processed.
    EXPECT_GE(afterShow, 1);
    a.SetWidth(4500);
    QCoreApplication::processEvents();
    EXPECT_GT(FormA::resizes, afterShow);
}
