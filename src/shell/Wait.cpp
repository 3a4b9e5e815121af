/*
 * Runs the shell's non-blocking waits. ServerResponse turns events over in 10 ms passes until one
 * of these happens: a flag flips, a deadline from ServerResponseLimit passes, close-down starts,
 * or the cannotCome check says the answer cannot arrive. Around the loop it disables windows
 * through EnableForms, shows the hourglass with SetHourglass and blinks a text in the status bar.
 * EnableForms records the windows it disables in DisabledForms() and later re-enables only those.
 * One process-wide WaitState refuses nested waits and keeps the blink phase between waits. All
 * timing reads TheClock().
 */
#include "shell/Wait.h"

#include <QCoreApplication>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "platform/controls/StatusBar.h"
#include "shell/ShellLinks.h"
#include "shell/StatusBarMessage.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::ignoring;

namespace modZOLEXERequired {

namespace {

// A wait loop lets events run on every pass and pauses this long between
// passes, so that it does not spin.
constexpr int kPassMs = 10;
// The status bar text flips no more often than this. The first flip comes 2 seconds into a wait,
// so a shorter wait never touches the status bar.
constexpr qint64 kBlinkMs = 2000;
// Also the prefix by which the end of a wait recognises its own text in the status bar.
const QString kWaitingText = QStringLiteral("Waiting for server");

struct WaitState {
    // Set for the whole of a ServerResponse call. A wait started from an event handler that the
    // loop's processEvents runs therefore returns at once.
    bool busy = false;
    bool blinkOn = false;  // carries over from one wait to the next
};

WaitState& waitState()
{
    static WaitState s;
    return s;
}

double nowSeconds()
{
    return zol::TheClock().MonotonicMs() / 1000.0;
}

// The end of a wait, rounded to a whole second with halves to even.
double roundedEnd(double seconds)
{
    // std::nearbyint uses the current rounding mode, which is round-to-nearest-even by default.
    // Example: at 100.3 s with a 5 s limit the end is 105, so the wait lasts 4.7 s; at 100.6 s the
    // end is 106, so it lasts 5.4 s.
    return std::nearbyint(nowSeconds() + seconds);
}

void onePass()
{
    QCoreApplication::processEvents();
    zol::TheClock().SleepMs(kPassMs);
}

}  // namespace

long ServerResponseLimit(long limit)
{
    // Worked through: wished 0 with a session time of 300 gives 300. Wished 90 with a session time
    // of 60 stays 90, falls outside 120..600 and becomes 186. Wished 700 also becomes 186.
    const SessionView* session = sessionViewSeam.get();
    // When the session cannot say, the given limit stays.
    ignoring([&] {
        if (session && limit < session->lngConnectionWaitTime())
            limit = session->lngConnectionWaitTime();
    });
    ignoring([&] {
        if (limit == 0)
            limit = session ? session->lngConnectionWaitTime() : 185;
    });
    if (limit < 120 || limit > 600)
        limit = 186;
    return limit;
}

bool ServerResponse(bool& watched, bool awaited, long& limitSeconds, zol::StatusBar* statusBar,
                    bool disableForms, const QString& /*form1*/, const QString& /*form2*/, const QString& /*form3*/,
                    const QString& /*form4*/, const QString& /*caption*/, bool reset, bool noHourglass,
                    const std::function<bool()>& cannotCome)
{
    auto& s = waitState();
    if (s.busy)
        return false;
    s.busy = true;
    // Idle's destructor clears busy on every return path below.
    struct Idle {
        ~Idle() { waitState().busy = false; }
    } idle;

    // Every caller passes these four; the wait always keeps exactly them.
    const QString keep[] = {QStringLiteral("FRMSPLASH"), QStringLiteral("NOFORM2"), QStringLiteral("NOFORM3"),
                            QStringLiteral("NOFORM4")};
    // Start time for the elapsed seconds shown in debug mode.
    const qint64 startMs = zol::TheClock().MonotonicMs();
    // Disabling the windows takes the keyboard focus away and enabling them
    // does not give it back: the wait gives it back, so typing goes on where
    // it was.
    const QPointer<QWidget> hadFocus = disableForms ? QApplication::focusWidget() : nullptr;
    // SetHourglass(true) only changes the top override cursor when one exists. The second
    // hourglass request that EnableForms makes therefore does not grow the cursor stack.
    if (disableForms) {
        if (!noHourglass)
            ignoring([] { SetHourglass(true); });
        ignoring([&] { EnableForms(false, keep[0], keep[1], keep[2], keep[3], noHourglass); });
    }
    // The flag is forced to the not-awaited value, so the loop cannot end on a value the flag held
    // before the wait started.
    if (reset)
        watched = !awaited;

    limitSeconds = ServerResponseLimit(limitSeconds);
    modZiveVizu::FSTstrConnectionWaitTime = QString::number(limitSeconds);
    const double deadline = roundedEnd(limitSeconds);
    // SID=DEBUG anywhere in the command line switches the status text to the elapsed-seconds form.
    const bool debug = zol::App::Command().contains(QStringLiteral("SID=DEBUG"));
    qint64 nextBlinkMs = zol::TheClock().MonotonicMs() + kBlinkMs;

    for (;;) {
        // Checked before cannotCome, so a flag that has already flipped wins over an ended
        // connection. A gClosingDown set by an event handler ends the wait on the next pass.
        if (nowSeconds() > deadline || watched == awaited || gClosingDown)
            break;
        bool gone = false;
        if (cannotCome)
            ignoring([&] { gone = cannotCome(); });
        if (gone)
            break;
        const qint64 nowMs = zol::TheClock().MonotonicMs();
        if (nowMs >= nextBlinkMs) {
            nextBlinkMs = nowMs + kBlinkMs;
            if (statusBar) {
                s.blinkOn = !s.blinkOn;
                QString text = kWaitingText;
                // Debug example, 4 s in with the blink on: "Waiting for server..........4"; with
                // the blink off: "Waiting for server4". Otherwise the text alternates between the
                // bare prefix and the prefix plus " ...".
                if (debug)
                    text += (s.blinkOn ? QStringLiteral("..........") : QString()) +
                            QString::number((nowMs - startMs) / 1000);
                else if (s.blinkOn)
                    text += QStringLiteral(" ...");
                ignoring([&] { SetStatusBarMessage(*statusBar, text); });
            }
        }
        onePass();
    }

    if (statusBar)
        ignoring([&] {
            // Cleared only while the bar still shows a waiting text, so a message that another
            // handler set during the wait survives.
            if (GetStatusBarMessage(*statusBar).left(kWaitingText.size()) == kWaitingText)
                ClearStatusBarMessage(*statusBar);
        });
    // The flag alone decides the result, whatever reason ended the loop.
    const bool result = watched == awaited;
    if (disableForms) {
        ignoring([&] { EnableForms(true, keep[0], keep[1], keep[2], keep[3], noHourglass); });
        if (!noHourglass)
            ignoring([] { SetHourglass(false); });
        // Focus goes back only when the window's current focus widget is missing or disabled, so a
        // widget that took focus during the wait keeps it. The QPointer is null if the widget was
        // destroyed meanwhile.
        if (hadFocus && hadFocus->isEnabled() && hadFocus->isVisible()) {
            QWidget* now = hadFocus->window()->focusWidget();
            if (!now || !now->isEnabled())
                hadFocus->setFocus(Qt::OtherFocusReason);
        }
    }
    QCoreApplication::processEvents();
    return result;
}

void EnableForms(bool enable, const QString& form1, const QString& form2, const QString& form3,
                 const QString& form4, bool noHourglass)
{
    // DisabledForms() is the state the two calls share: the disable pass fills it, and the enable
    // pass reads it and then empties it with ReDim(0, 0).
    auto& list = DisabledForms();
    if (!enable) {
        if (!noHourglass)
            SetHourglass(true);
        for (zol::FormBase* f : zol::Forms::All()) {
            if (!f->Enabled())
                continue;
            // The list grows by one slot for each enabled window, kept or not. Only windows that
            // get disabled have their name written, so a kept window leaves its slot empty.
            list.ReDimPreserve(list.UBound() + 1);
            const QString name = f->Name().toUpper();
            if (name != form1 && name != form2 && name != form3 && name != form4) {
                list[list.UBound()] = f->Name();
                f->SetEnabled(false);
            }
        }
        return;
    }
    if (IsArrayDimensioned(list)) {
        // Names are compared in upper case on both sides. The loop starts one past LBound, a slot
        // that the disable pass does not fill after ReDim(0, 0).
        for (zol::FormBase* f : zol::Forms::All())
            for (long i = list.LBound() + 1; i <= list.UBound(); ++i)
                if (list[i].toUpper() == f->Name().toUpper())
                    f->SetEnabled(true);
    }
    list.ReDim(0, 0);
    if (!noHourglass)
        SetHourglass(false);
}

void WaitSeconds(long seconds)
{
    // At least one pass always runs, and the loop continues while the time is at or below the
    // rounded end. Example: WaitSeconds(0) at 100.3 s rounds the end to 100 and stops after one
    // pass; at 100.6 s the end is 101, so it runs about 0.4 s.
    const double end = roundedEnd(seconds);
    do
        onePass();
    while (nowSeconds() <= end);
}

bool IsFormLoaded(const QString& name)
{
    const QString wanted = name.toLower();
    for (const zol::FormBase* f : zol::Forms::All())
        if (f->Name().toLower() == wanted)
            return true;
    return false;
}

void SetHourglass(bool on)
{
    // Turning on replaces the top of Qt's override-cursor stack instead of pushing. Turning off
    // pops the whole stack, so one off call undoes any number of on calls, including cursors that
    // other code pushed.
    if (on) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void ResetWaitForTests()
{
    waitState() = WaitState();
    // The cursor calls are made only under a QGuiApplication, so the reset also runs in tests that
    // create only a QCoreApplication.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
}

}  // namespace modZOLEXERequired
