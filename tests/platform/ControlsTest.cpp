/*
 * Exercises the drop list, combo, text box, check box and status bar through their code-facing
 * calls and through key events sent as a user would send them. The tests check which actions raise
 * ItemSelected, KeyDown, TextChanged or Click, and with which arguments. errorNumberOf turns a
 * raised vb::AppError into its number, and record logs every ItemSelected as an index and a user
 * flag, so sequences can be compared whole. List items and panels count from one, and index 0 on
 * the lists means nothing is chosen. The status bar tests check widths in units of 15 per pixel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QThread>
#include <functional>

#include "support/SeamFakes.h"
#include "runtime/AppError.h"
#include "platform/controls/Keys.h"
#include "platform/os/Seams.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/ZOLControls.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;

namespace {

// Runs f and returns the number of the vb::AppError it raises, or 0 if it returns normally. Any
// other exception passes through to the test.
long errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vb::AppError& e) {
        return e.Number;
    }
    return 0;
}

// A key as the user presses it: the press goes to the widget with the focus.
// Made by hand, not with QTest: a modifier comes with the key only, without
// presses of its own, so that every event the control sees is the key's.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // sendEvent delivers synchronously, so the control has handled both the press and the release
    // before press returns.
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}

// keyClicks sends each character in turn, so a length limit and TextChanged act keystroke by
// keystroke.
void type(QWidget* w, const QString& text)
{
    QTest::keyClicks(w, text);
}

// One ItemSelected signal: the chosen index and whether the user made the pick.
struct Selection {
    int index;
    bool user;
    bool operator==(const Selection&) const = default;
};

// Appends each ItemSelected of list to seen. The lambda holds seen by reference, so seen must
// outlive list's connection.
template <class List>
QList<Selection>& record(List& list, QList<Selection>& seen)
{
    QObject::connect(&list, &List::ItemSelected, [&seen](int i, bool u) { seen.append({i, u}); });
    return seen;
}

}  // namespace

// ---- ZOLDropList ---------------------------------------------------------------

TEST(ZOLDropList, ItemsCountFromOneAndCarryTheirCodesWithoutChoosing)
{
    ZOLDropList list(QStringLiteral("Ser&ver"), 50);
    QList<Selection> seen;
    record(list, seen);
    list.AddItem(QStringLiteral("GL01"), QStringLiteral("G"));
    list.AddItem(QStringLiteral("SY01"), QStringLiteral("Y"));
    list.AddItem(QStringLiteral("MF01"), QStringLiteral("1"));
    list.AddItem(QStringLiteral("XX01"));

    EXPECT_EQ(list.ListCount(), 4);
    // Adding items chooses nothing. Index 0 stands for no choice, with an empty code and empty
    // text.
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.ItemCode(), QString());
    EXPECT_EQ(list.Text(), QString());
    EXPECT_EQ(list.List(1), QStringLiteral("GL01"));
    EXPECT_EQ(list.ItemCode(1), QStringLiteral("G"));
    EXPECT_EQ(list.ItemCode(3), QStringLiteral("1"));
    EXPECT_EQ(list.ItemCode(4), QString());
    // 0, 5 (one past the four items) and -1 are all out of range for reading, and each raises 381.
    for (int bad : {0, 5, -1}) {
        EXPECT_EQ(errorNumberOf([&] { list.List(bad); }), 381) << bad;
        EXPECT_EQ(errorNumberOf([&] { list.ItemCode(bad); }), 381) << bad;
    }
    // No item was chosen, so no ItemSelected was raised.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(list.Caption(), QStringLiteral("Ser&ver"));
    EXPECT_EQ(list.CaptionWidth(), 50);
}

TEST(ZOLDropList, ChoosingFromCodeRaisesItemSelectedNotUserGenerated)
{
    ZOLDropList list;
    QList<Selection> seen;
    record(list, seen);
    for (const char* m : {"GL01", "SY01", "HR01"})
        list.AddItem(QString::fromLatin1(m), QString::fromLatin1(m).left(1));

    // Handlers read the new choice while they run.
    QString codeSeen;
    // This handler is connected after record's, yet it still reads the new code. So the choice is
    // stored before the signal is raised.
    QObject::connect(&list, &ZOLDropList::ItemSelected, [&] { codeSeen = list.ItemCode(); });

    list.SetSelectedIndex(1);
    EXPECT_EQ(codeSeen, QStringLiteral("G"));
    // Choosing the index already chosen raises ItemSelected again.
    list.SetSelectedIndex(1);  // again: chosen again
    list.SetSelectedIndex(3);
    EXPECT_EQ(list.ItemCode(), QStringLiteral("H"));
    EXPECT_EQ(list.Text(), QStringLiteral("HR01"));
    // All three choices were made from code, so the user flag is false each time.
    EXPECT_EQ(seen, (QList<Selection>{{1, false}, {1, false}, {3, false}}));

    // Out of range: refused, nothing raised, the choice stays.
    for (int bad : {4, -1})
        EXPECT_EQ(errorNumberOf([&] { list.SetSelectedIndex(bad); }), 380) << bad;
    // The refused calls raised no ItemSelected and left the choice at 3.
    EXPECT_EQ(list.SelectedIndex(), 3);

    // Setting 0 clears the choice without raising ItemSelected; seen stays at three entries.
    list.SetSelectedIndex(0);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(seen.size(), 3);

    // Clear empties the list and resets the choice to 0, again without raising anything.
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(seen.size(), 3);
}

TEST(ZOLDropList, UsersPickIsUserGenerated)
{
    ZOLDropList list;
    QList<Selection> seen;
    record(list, seen);
    list.AddItem(QStringLiteral("GL01"), QStringLiteral("G"));
    list.AddItem(QStringLiteral("SY01"), QStringLiteral("Y"));
    list.SetSelectedIndex(1);

    // Down from item 1 moves to item 2 and raises ItemSelected with the user flag true.
    press(list.box(), Qt::Key_Down);
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(list.ItemCode(), QStringLiteral("Y"));
    // The item already chosen, picked from the open list.
    emit list.box()->activated(1);
    // The re-pick of item 2 from the open list counts as a second user selection. That gives one
    // choice from code, then item 2 twice from the user.
    EXPECT_EQ(seen, (QList<Selection>{{1, false}, {2, true}, {2, true}}));
}

TEST(ZOLDropList, AnErrorFromAHandlerOfTheUsersPickEndsTheProgramInsteadOfEscaping)
{
    // EndRecorder counts the calls that end the program once install has been called.
    EndRecorder end;
    end.install();
    ZOLDropList list;
    list.AddItem(QStringLiteral("GL01"), QStringLiteral("G"));
    list.AddItem(QStringLiteral("SY01"), QStringLiteral("Y"));
    // The handler raises error 91 during a user's pick. The test expects exactly one end of the
    // program rather than an error escaping the key event.
    QObject::connect(&list, &ZOLDropList::ItemSelected, [] { vb::Raise(91); });
    press(list.box(), Qt::Key_Down);
    EXPECT_EQ(end.calls, 1);
}

// ---- ZOLCombo ------------------------------------------------------------------

TEST(ZOLCombo, AddItemAtPositionsFromTheTop)
{
    ZOLCombo combo(QStringLiteral("Message List:"), 75);
    // Traced: B gives [B]; A at 1 gives [A,B]; D appended gives [A,B,D]; C at 3 gives [A,B,C,D]; E
    // at 5 gives [A,B,C,D,E].
    combo.AddItem(QStringLiteral("B"), 1);
    combo.AddItem(QStringLiteral("A"), 1);
    combo.AddItem(QStringLiteral("D"));
    combo.AddItem(QStringLiteral("C"), 3);
    combo.AddItem(QStringLiteral("E"), 5);  // one past the end appends

    ASSERT_EQ(combo.ListCount(), 5);
    QString all;
    for (int i = 1; i <= combo.ListCount(); ++i)
        all += combo.List(i);
    EXPECT_EQ(all, QStringLiteral("ABCDE"));
    EXPECT_EQ(combo.ListIndex(), 0);
    EXPECT_EQ(combo.Text(), QString());

    // 7 is two past the five items and -1 is below the first. Both raise 5 and add nothing.
    for (int bad : {7, -1})
        EXPECT_EQ(errorNumberOf([&] { combo.AddItem(QStringLiteral("X"), bad); }), 5) << bad;
    // Reading item 6 of five raises 381.
    EXPECT_EQ(errorNumberOf([&] { combo.List(6); }), 381);
    EXPECT_EQ(combo.ListCount(), 5);

    combo.Clear();
    EXPECT_EQ(combo.ListCount(), 0);
    EXPECT_EQ(combo.Text(), QString());
}

TEST(ZOLCombo, OnlyTheUsersPickRaisesItemSelected)
{
    ZOLCombo combo;
    QList<Selection> seen;
    record(combo, seen);
    // Text set before any item exists stays in the edit part while items are added.
    combo.SetText(QStringLiteral("typed first"));
    for (const char* n : {"0", "1", "5", "10"})
        combo.AddItem(QString::fromLatin1(n));
    EXPECT_EQ(combo.Text(), QStringLiteral("typed first"));  // adding keeps the edit part

    // SetListIndex, SetText, Clear and re-adding items from code raise no ItemSelected.
    combo.SetListIndex(1);
    combo.SetText(QStringLiteral("5"));
    combo.Clear();
    for (const char* n : {"0", "1", "5", "10"})
        combo.AddItem(QString::fromLatin1(n));
    combo.SetListIndex(2);
    EXPECT_TRUE(seen.isEmpty());
    // 5 is past the four items, so SetListIndex raises 380.
    EXPECT_EQ(errorNumberOf([&] { combo.SetListIndex(5); }), 380);

    // Down moves from item 2 to item 3, whose text "5" becomes the edit text. Only this user pick
    // raises ItemSelected.
    press(combo.box(), Qt::Key_Down);
    EXPECT_EQ(combo.ListIndex(), 3);
    EXPECT_EQ(combo.Text(), QStringLiteral("5"));
    EXPECT_EQ(seen, (QList<Selection>{{3, true}}));
}

TEST(ZOLCombo, TypedTextChangesTextButNotTheListIndex)
{
    ZOLCombo combo;
    QList<Selection> seen;
    record(combo, seen);
    for (const char* n : {"0", "1", "5"})
        combo.AddItem(QString::fromLatin1(n));
    combo.SetListIndex(2);
    // selectAll makes the typed text replace "1" instead of being added to it.
    combo.box()->lineEdit()->selectAll();
    type(combo.box()->lineEdit(), QStringLiteral("77"));
    EXPECT_EQ(combo.Text(), QStringLiteral("77"));
    // ListIndex stays 2 even though the text no longer matches item 2.
    EXPECT_EQ(combo.ListIndex(), 2);
    EXPECT_EQ(combo.List(combo.ListIndex()), QStringLiteral("1"));
    EXPECT_EQ(combo.ListCount(), 3);  // pressing Enter adds nothing
    press(combo.box()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.ListCount(), 3);
    // Neither typing nor Enter raised ItemSelected.
    EXPECT_TRUE(seen.isEmpty());
}

TEST(ZOLCombo, NotEditableTextIsTheChosenItem)
{
    ZOLCombo combo;
    // When not editable, the text can only be one of the items.
    combo.SetEditable(false);
    combo.AddItem(QStringLiteral("alpha"));
    combo.AddItem(QStringLiteral("beta"));
    EXPECT_EQ(combo.Text(), QString());
    combo.SetText(QStringLiteral("beta"));
    // SetText chooses the item with equal text, so "beta" chooses item 2.
    EXPECT_EQ(combo.ListIndex(), 2);
    combo.SetText(QStringLiteral("Beta"));
    // The match is case-sensitive. "Beta" matches no item and resets the choice to 0.
    EXPECT_EQ(combo.ListIndex(), 0);
}

// ---- ZOLTextBox ----------------------------------------------------------------

TEST(ZOLTextBox, KeyDownCarriesCodeShiftAndIndexAndNeverSwallowsTheKey)
{
    ZOLTextBox box(QStringLiteral("&Status"), 50);
    // The index is passed with every KeyDown and TextChanged, so one handler can serve several
    // boxes.
    box.SetIndex(7);
    struct Key { int code, shift, index; bool operator==(const Key&) const = default; };
    QList<Key> keys;
    // Records each KeyDown's key code, shift state and index.
    QObject::connect(&box, &ZOLTextBox::KeyDown, [&](int c, int s, int i) { keys.append({c, s, i}); });
    // A handler that writes the field, as the Status field's F1 does.
    QObject::connect(&box, &ZOLTextBox::KeyDown, [&](int c, int, int) {
        // This handler writes "01" into the field while F1 is still being handled.
        if (c == vbKeyF1)
            box.SetText(QStringLiteral("01"));
    });

    press(box.edit(), Qt::Key_F1);
    press(box.edit(), Qt::Key_F5, Qt::ShiftModifier);
    press(box.edit(), Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier);
    press(box.edit(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    press(box.edit(), Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));

    // There is one entry per press, so releases raise no KeyDown. Shift reports 1, Ctrl with Alt
    // reports 6, and every entry carries index 7.
    EXPECT_EQ(keys, (QList<Key>{{112, 0, 7}, {116, 1, 7}, {117, 6, 7}, {88, 0, 7}, {49, 1, 7}}));
    // F1's handler wrote "01", and the typed "x" and "!" followed it, so KeyDown passed the keys
    // on to the field.
    EXPECT_EQ(box.Text(), QStringLiteral("01x!"));  // the typed keys reached the field
}

TEST(ZOLTextBox, MaxLengthCutsTypedAndSetTextAndTextChangedCarriesIndex)
{
    ZOLTextBox box(QStringLiteral("&Command"), 50);
    box.SetIndex(5);
    QList<int> changed;
    QObject::connect(&box, &ZOLTextBox::TextChanged, [&](int i) { changed.append(i); });

    box.SetMaxLength(2);
    type(box.edit(), QStringLiteral("abc"));
    EXPECT_EQ(box.Text(), QStringLiteral("ab"));
    box.SetText(QStringLiteral("xyz"));
    EXPECT_EQ(box.Text(), QStringLiteral("xy"));
    // Typing "a" and "b" changes the text twice, and the cut "c" changes nothing. SetText's "xy"
    // is the third change.
    EXPECT_EQ(changed, (QList<int>{5, 5, 5}));

    // A maximum of 0 lifts the limit.
    box.SetMaxLength(0);
    box.SetText(QStringLiteral("no longer cut"));
    EXPECT_EQ(box.Text(), QStringLiteral("no longer cut"));
    EXPECT_EQ(errorNumberOf([&] { box.SetMaxLength(-1); }), 380);
    // The refused -1 left the limit at 0.
    EXPECT_EQ(box.MaxLength(), 0);
}

TEST(ZOLTextBox, CaptionTakesItsWidthInPixelsAndSetFocusReachesTheEdit)
{
    QWidget w;
    auto* other = new QLineEdit(&w);
    auto* box = new ZOLTextBox(QStringLiteral("Task &App"), 50, &w);
    // A 198-pixel box with a 50-pixel caption places the edit at x 50, 148 pixels wide.
    box->resize(198, 21);
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(box->edit()->x(), 50);
    EXPECT_EQ(box->edit()->width(), 148);
    // A caption width of 0 leaves the caption no room, so the edit starts at 0.
    box->SetCaptionWidth(0);
    QApplication::processEvents();
    EXPECT_EQ(box->edit()->x(), 0);

    // Without a width of its own the caption takes what its text needs.
    auto* fitted = new ZOLTextBox(&w);
    fitted->SetCaption(QStringLiteral("Mess cursor position"));
    fitted->resize(300, 21);
    fitted->show();
    QApplication::processEvents();
    // The fitted caption is at least as wide as its text, and CaptionWidth reports the edit's
    // offset.
    EXPECT_GE(fitted->edit()->x(), fitted->fontMetrics().horizontalAdvance(fitted->Caption()));
    EXPECT_EQ(fitted->CaptionWidth(), fitted->edit()->x());

    // Focus is put elsewhere first, so SetFocus must actually move it.
    other->setFocus();
    box->SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), box->edit());
}

// The caption is plain text whose "&" marks the key that, with Alt, moves to
// the input part; the "&" itself is not shown, and "&&" shows one.
TEST(ZOLTextBox, TheCaptionsMarkedKeyWithAltMovesToTheInput)
{
    QWidget w;
    auto* name = new ZOLTextBox(QStringLiteral("&Name"), 80, &w);
    auto* port = new ZOLTextBox(&w);  // fitted to its caption
    port->SetCaption(QStringLiteral("&Port && host"));
    name->setGeometry(0, 0, 200, 21);
    port->setGeometry(0, 30, 200, 21);
    w.show();
    w.activateWindow();
    // Alt with the marked key only acts once the window is active, so the test waits for that
    // before setting focus.
    ASSERT_TRUE(zoltest::waitUntil([&] { return w.isActiveWindow(); }));
    name->SetFocus();

    // Alt+P moves from Name's edit to Port's, and Alt+N moves back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), port->edit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), name->edit());

    // As wide as the text it shows.
    QLabel shown(QStringLiteral("Port & host"));
    // "&&" shows as one "&", so the caption is as wide as a label showing "Port & host" in the
    // same font.
    shown.setFont(port->font());
    EXPECT_EQ(port->CaptionWidth(), shown.sizeHint().width());
}

// ---- ZOLChkBox -----------------------------------------------------------------

TEST(ZOLChkBox, ValueAndClick)
{
    ZOLChkBox box(QStringLiteral("Show 06's"));
    int clicks = 0;
    QObject::connect(&box, &ZOLChkBox::Click, [&] { ++clicks; });
    // Value 0 is unchecked, 1 checked and 2 grey.
    EXPECT_EQ(box.Value(), 0);
    // The first SetValue(1) raises Click; the repeat changes nothing and raises nothing.
    box.SetValue(1);
    box.SetValue(1);  // no change, no click
    EXPECT_EQ(box.Value(), 1);
    box.box()->click();  // the user
    EXPECT_EQ(box.Value(), 0);
    // There are two Clicks: one from SetValue(1) and one from the user's click, which unchecks the
    // box to 0.
    EXPECT_EQ(clicks, 2);
    // Values outside 0 to 2 raise 380.
    for (int bad : {3, -1})
        EXPECT_EQ(errorNumberOf([&] { box.SetValue(bad); }), 380) << bad;
    box.SetValue(2);
    EXPECT_EQ(box.Value(), 2);
    box.box()->click();
    box.box()->click();
    // The user's clicks only move between 0 and 1.
    EXPECT_NE(box.Value(), 2);  // the user cannot make it grey again
    EXPECT_EQ(box.Caption(), QStringLiteral("Show 06's"));
}

// ---- StatusBar -----------------------------------------------------------------

TEST(StatusBar, PanelsCountFromOneAndBadPositionsRaise35600)
{
    StatusBar bar;
    // A new bar starts with one panel.
    ASSERT_EQ(bar.Panels().Count(), 1);
    bar.Panels().Item(1).SetText(QStringLiteral("first"));
    for (int i = 0; i < 3; ++i)
        bar.Panels().Add().SetText(QString::number(i + 2));
    EXPECT_EQ(bar.Panels().Count(), 4);
    // Calling Panels() with a position reads the panel the same way Item does.
    EXPECT_EQ(bar.Panels()(4).Text(), QStringLiteral("4"));
    EXPECT_EQ(bar.Panels()(3).Index(), 3);

    for (int bad : {0, 5, -1}) {
        // 0, 5 (one past the four panels) and -1 make both Item and Remove raise 35600.
        EXPECT_EQ(errorNumberOf([&] { bar.Panels().Item(bad); }), 35600) << bad;
        EXPECT_EQ(errorNumberOf([&] { bar.Panels().Remove(bad); }), 35600) << bad;
    }
    // Adding at 6, two past the four panels, raises as well.
    EXPECT_EQ(errorNumberOf([&] { bar.Panels().Add(6); }), 35600);
    try {
        bar.Panels().Item(9);
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Description, QStringLiteral("Index out of bounds"));
    }

    // Removing the last but one, then the rest but the first, as a re-run of
    // the bar's set-up does.
    bar.Panels().Remove(3);
    // Removing panel 3 moves panel 4 down to position 3.
    EXPECT_EQ(bar.Panels()(3).Text(), QStringLiteral("4"));
    // Removing from the end each time keeps the positions of the panels that remain.
    while (bar.Panels().Count() > 1)
        bar.Panels().Remove(bar.Panels().Count());
    EXPECT_EQ(bar.Panels()(1).Text(), QStringLiteral("first"));
    // Adding at 1 inserts at the front and moves the old first panel to position 2, where its
    // Index follows.
    bar.Panels().Add(1, QStringLiteral("new first"));
    EXPECT_EQ(bar.Panels()(1).Text(), QStringLiteral("new first"));
    EXPECT_EQ(bar.Panels()(2).Index(), 2);

    // Clear leaves no panels at all, unlike a new bar, so Item(1) then raises.
    bar.Panels().Clear();
    EXPECT_EQ(bar.Panels().Count(), 0);
    EXPECT_EQ(errorNumberOf([&] { bar.Panels().Item(1); }), 35600);
}

TEST(StatusBar, PanelAndBarProperties)
{
    // The second argument gives the panel count; panels 1 and 2 both exist here.
    StatusBar bar(nullptr, 2);
    Panel& p = bar.Panels()(1);
    p.SetText(QStringLiteral("SY01 connected"));
    p.SetTag(QStringLiteral("SY01 connected"));
    p.SetToolTipText(QStringLiteral("This panel display messages to the user"));
    p.SetAlignment(sbrCenter);
    p.SetBevel(sbrInset);
    EXPECT_EQ(p.Tag().toString(), QStringLiteral("SY01 connected"));
    // A Tag that was never set is an invalid QVariant.
    EXPECT_FALSE(bar.Panels()(2).Tag().isValid());  // nothing held
    EXPECT_EQ(p.ToolTipText(), QStringLiteral("This panel display messages to the user"));
    EXPECT_EQ(p.Alignment(), sbrCenter);
    // Alignment and bevel leave the style at sbrText.
    EXPECT_EQ(p.Style(), sbrText);

    bar.SetHeight(315);
    EXPECT_EQ(bar.Height(), 315);
    bar.SetFontBold(true);
    EXPECT_TRUE(bar.FontBold());
    // Setting the bar's font to bold carries through to each panel's font.
    EXPECT_TRUE(bar.Panels()(2).font().bold());
    bar.SetTag(QStringLiteral("3"));
    EXPECT_EQ(bar.Tag(), QStringLiteral("3"));
    bar.SetEnabled(false);
    EXPECT_FALSE(bar.Enabled());
}

TEST(StatusBar, WidthsFollowAutoSizeAndMinWidth)
{
    StatusBar bar(nullptr, 3);
    bar.resize(600, bar.height());
    Panel& spring = bar.Panels()(1);
    Panel& fixed = bar.Panels()(2);
    Panel& fitted = bar.Panels()(3);
    spring.SetAutoSize(sbrSpring);
    // Widths are in units of 15 per pixel, so 1500 gives the 100 pixels checked below.
    fixed.SetWidth(1500);
    fitted.SetAutoSize(sbrContents);
    fitted.SetMinWidth(10);
    fitted.SetText(QStringLiteral(" Yr:2005  Dist:07  Site:3 "));

    const QList<int> px = bar.panelPixels();
    EXPECT_EQ(px[1], 100);
    EXPECT_GT(px[2], fitted.fontMetrics().horizontalAdvance(fitted.Text()));
    // The three panels plus 2 × 2 pixels fill the 600-pixel bar, with the spring taking whatever
    // the others leave.
    EXPECT_EQ(px[0] + px[1] + px[2] + 2 * 2, 600);  // the spring takes the rest
    // The spring reports its pixel width times 15.
    EXPECT_EQ(spring.Width(), px[0] * 15);
    // The last panel ends at pixel 599, the bar's right edge.
    EXPECT_EQ(bar.Panels()(3).geometry().right() + 1, 600);

    // Longer text widens a fitted panel.
    const int before = fitted.Width();
    fitted.SetText(fitted.Text() + QStringLiteral("more"));
    EXPECT_GT(fitted.Width(), before);

    // The login panel's steps: fixed at its fitted width, then 8 pixels less.
    const int w = fitted.Width();
    fitted.SetMinWidth(fitted.Width());
    fitted.SetAutoSize(sbrNoAutoSize);
    fitted.SetWidth(fitted.Width() - 8 * 15);
    fitted.SetMinWidth(fitted.Width());
    fitted.SetText(QString());
    EXPECT_EQ(fitted.Width(), w - 120);
    EXPECT_EQ(fitted.MinWidth(), w - 120);
    // For example, a fitted width of 1800 units becomes 1680 units, which is 112 pixels.
    EXPECT_EQ(bar.panelPixels()[2], (w - 120) / 15);

    // A spring never shrinks below its minimum.
    spring.SetMinWidth(9000);
    // A minimum of 9000 units is 600 pixels, the whole bar, and the spring keeps it even with no
    // room left for the others.
    EXPECT_EQ(bar.panelPixels()[0], 600);
    // A negative width raises 380.
    EXPECT_EQ(errorNumberOf([&] { fixed.SetWidth(-1); }), 380);
}

TEST(StatusBar, PictureIsShownAtThePanelsLeft)
{
    StatusBar bar(nullptr, 1);
    bar.resize(300, 24);
    Panel& p = bar.Panels()(1);
    p.SetAutoSize(sbrContents);
    p.SetMinWidth(10);
    // This is the width from the text alone, before any picture.
    const int plain = p.Width();
    QPixmap red(30, 12);
    red.fill(Qt::red);
    p.SetPicture(red);
    // The 30-pixel picture adds 30 × 15 = 450 units to the fitted width.
    EXPECT_EQ(p.Width(), plain + 30 * 15);

    const QImage shot = bar.grab().toImage();
    // The point lies past the frame width plus 3 pixels, 10 pixels into the picture, at mid
    // height, so it must be red.
    const QPoint inside = p.geometry().topLeft() + QPoint(p.frameWidth() + 3 + 10, p.height() / 2);
    EXPECT_EQ(QColor(shot.pixel(inside)), QColor(Qt::red));
}

TEST(StatusBar, TimeAndDatePanelsKeepCurrent)
{
    // The fake clock fixes the time the date and time panels read.
    FakeClock& clock = zoltest::fakeClock();
    clock.SetNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
    StatusBar bar(nullptr, 3);
    Panel& date = bar.Panels()(2);
    Panel& time = bar.Panels()(3);
    date.SetStyle(sbrDate);
    time.SetStyle(sbrTime);
    time.SetAutoSize(sbrContents);
    // Text set on a time panel is kept but not shown.
    time.SetText(QStringLiteral("not shown"));
    const QLocale l = QLocale::system();
    // Both panels show the clock in the system locale's short format.
    EXPECT_EQ(time.DisplayText(), l.toString(QTime(10, 0), QLocale::ShortFormat));
    EXPECT_EQ(date.DisplayText(), l.toString(QDate(2024, 3, 5), QLocale::ShortFormat));
    EXPECT_EQ(time.Text(), QStringLiteral("not shown"));

    // After the clock moves, the panels update on their own; the test polls for up to 5 seconds.
    clock.SetNow(QDateTime(QDate(2024, 3, 6), QTime(23, 59, 0)));
    const QString want = l.toString(QTime(23, 59), QLocale::ShortFormat);
    QElapsedTimer waited;
    waited.start();
    // The update comes through the event loop, so events are processed between 20 ms sleeps while
    // waiting.
    while (time.DisplayText() != want && waited.elapsed() < 5000) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_EQ(time.DisplayText(), want);
    // The date panel changed together with the time panel, to the new day.
    EXPECT_EQ(date.DisplayText(), l.toString(QDate(2024, 3, 6), QLocale::ShortFormat));

    // Back to text: the panel shows its own text again.
    time.SetStyle(sbrText);
    EXPECT_EQ(time.DisplayText(), QStringLiteral("not shown"));
}
