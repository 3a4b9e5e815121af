/*
 * Implements the start-up splash. SetSplash writes a caption and a per cent to the meter. A
 * five-second timer, restarted by every normal call, closes the splash if that call asked for
 * auto-hide. Wait-for-server modes 1 and 2 save and then restore the caption and meter around a
 * connection handshake. Everything that must outlive an unload sits in one function-static
 * SplashState shared by every instance. Program closes go through closeByProgram, which marks them
 * so that Form_QueryUnload can tell them apart from a user close, which ends the program instead.
 * Clicking the meter or double-clicking the caption opens the status window.
 */
#include "shell/frmSplash.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>

#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"
#include "platform/controls/ZOLProgressMeter.h"
#include "platform/kernel/ZOLTimer.h"
#include "shell/DevLib.h"
#include "shell/ShellLinks.h"
#include "shell/StdResPicture.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using modZOLEXERequired::gClosingDown;

namespace {

// What the splash remembers across its unloads, for the whole run.
struct SplashState {
    // Whether a timer tick closes the splash. Mode 1 turns it off so that a waiting caption stays
    // up.
    bool autoHide = false;
    // savedPercent and savedVisible hold the meter value and visibility that mode 1 captures and
    // mode 2 restores.
    int savedPercent = 0;
    bool savedVisible = false;
    // Set just before the program itself unloads the splash; never cleared,
    // so once the program has closed the splash, the user's close of a later
    // splash no longer ends the program.
    bool closedByProgram = false;
    // Set by BlockStatusMessages and cleared by every Form_Load.
    bool blocked = false;
    // Set by every Show() through SetSplash. In HUB mode it keeps a hidden splash hidden.
    bool shownOnce = false;
    // Meter clicks since the status window was last opened from the meter.
    long clicks = 0;
};

SplashState& state()
{
    static SplashState s;
    return s;
}

const QString kToolTip = QStringLiteral("Displays load/process status - Double click to show detail status window");

// Handles pending events, so the new caption and meter value appear while the caller goes on
// working.
void letEventsRun()
{
    QCoreApplication::processEvents();
}

}  // namespace

frmSplash::frmSplash() : FormBase(QStringLiteral("frmSplash"))
{
    // A tool window with only a title and a close button. The positions and sizes below are in
    // twips.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    FormBase::SetCaption(QStringLiteral("frmSplash"));
    QFont f = font();
    f.setPointSizeF(9.75);
    setFont(f);

    lblCaption = new QLabel(this);
    lblCaption->setTextFormat(Qt::PlainText);  // the start-up's status lines, as written
    zol::PlaceTwips(lblCaption, 0, 0, 9225, 315);
    lblCaption->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblCaption->setToolTip(kToolTip);
    // The filter sends the label's double-click to lblCaption_DblClick, because QLabel has no
    // double-click signal.
    lblCaption->installEventFilter(this);

    ZOLProgressMeter1 = new zol::ZOLProgressMeter(this);
    zol::PlaceTwips(ZOLProgressMeter1, 0, 360, 9195, 375);
    ZOLProgressMeter1->SetCaption(QString());
    ZOLProgressMeter1->SetFloodColor(16711680);
    ZOLProgressMeter1->SetToolTipText(kToolTip);
    connect(ZOLProgressMeter1, &zol::ZOLProgressMeter::Click, this,
            [this] { zol::Guarded([this] { ZOLProgressMeter1_Click(); }); });

    tmrShow = new zol::ZOLTimer(this);
    // Stays disabled until the first normal SetSplash. Each such call restarts the 5000 ms
    // countdown.
    tmrShow->SetInterval(5000);
    tmrShow->SetEnabled(false);
    connect(tmrShow, &zol::ZOLTimer::Tick, this, [this] { zol::Guarded([this] { tmrShow_Timer(); }); });

    setFixedSize(zol::TwipsToPixels(9210), zol::TwipsToPixels(765));

    // The controls' own names, so tests and tools find them by name.
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    ZOLProgressMeter1->setObjectName(QStringLiteral("ZOLProgressMeter1"));
    tmrShow->setObjectName(QStringLiteral("tmrShow"));
}

void frmSplash::closeByProgram()
{
    // Set before Unload, so that Form_QueryUnload treats this close as a program close.
    state().closedByProgram = true;
    zol::Forms::Unload(*this);
}

void frmSplash::SetSplash(const QString& strTitle, QString& strCaption, int& intPercent, int intAdd,
                          bool booAutoHide, long lngWaitForServer, const QString& strWaitForServerCaption,
                          bool booHUBMode)
{
    auto& s = state();
    // A negative per cent closes the splash whatever else holds.
    if (intPercent < 0) {
        intPercent = 0;
        ignoring([&] { closeByProgram(); });
        return;
    }
    // Checked after the negative case, so neither a block nor close-down can keep the splash from
    // closing.
    if (s.blocked || gClosingDown)
        return;

    // Mode 1 hands the current caption back through strCaption and saves the meter value and
    // visibility. A visible splash only changes its caption. A hidden one is shown with auto-hide
    // off, so a running timer cannot close it mid-wait.
    if (lngWaitForServer == 1) {
        ignoring([&] { strCaption = lblCaption->text(); });
        ignoring([&] { s.savedPercent = ZOLProgressMeter1->Value(); });
        ignoring([&] { s.savedVisible = Visible(); });
        ignoring([&] { lblCaption->setText(strWaitForServerCaption); });
        if (Visible())
            return;
        s.shownOnce = true;
        ignoring([&] { Show(); });
        s.autoHide = false;
        letEventsRun();
        return;
    }
    if (lngWaitForServer == 2) {
        // Restores only if mode 1 found the splash visible; otherwise it closes the splash that
        // mode 1 showed.
        if (intPercent >= 0 && s.savedVisible) {
            ignoring([&] { lblCaption->setText(strCaption); });
            ignoring([&] { ZOLProgressMeter1->SetValue(s.savedPercent); });
        } else {
            ignoring([&] { closeByProgram(); });
        }
        return;
    }

    s.autoHide = booAutoHide;
    // Example: with the meter at 40, intAdd 15 gives 55, while intAdd 0 with intPercent 0 keeps
    // 40. A sum past 100 is capped further down.
    if (intAdd > 0)
        intPercent = ZOLProgressMeter1->Value() + intAdd;
    if (intPercent == 0)
        intPercent = ZOLProgressMeter1->Value();
    // In HUB mode a hidden splash comes back only if it was never shown.
    if (!Visible() && (!booHUBMode || !s.shownOnce)) {
        s.shownOnce = true;
        ignoring([&] { Show(); });
    }
    ignoring([&] {
        FormBase::SetCaption(strTitle);
        // Switching off and then on restarts the timer, so the 5 s count starts from this call.
        tmrShow->SetEnabled(false);
        tmrShow->SetEnabled(true);
    });
    ignoring([&] { lblCaption->setText(strCaption); });
    if (intPercent > 100)
        intPercent = 100;
    ignoring([&] {
        ZOLProgressMeter1->SetValue(intPercent);
        tmrShow->SetEnabled(true);
    });
    letEventsRun();
}

void frmSplash::SetSplash(const QString& strTitle, const QString& strCaption, int intPercent, int intAdd,
                          bool booAutoHide, long lngWaitForServer, const QString& strWaitForServerCaption,
                          bool booHUBMode)
{
    // A local copy receives the written-back caption, so the caller's string is not touched;
    // intPercent is already a by-value copy.
    QString caption = strCaption;
    SetSplash(strTitle, caption, intPercent, intAdd, booAutoHide, lngWaitForServer, strWaitForServerCaption,
              booHUBMode);
}

void frmSplash::BlockStatusMessages(bool booBlockStatusMessages)
{
    state().blocked = booBlockStatusMessages;
}

void frmSplash::tmrShow_Timer()
{
    Traced t("frmSplash", "Sub tmrShow_Timer");
    t.onError([](const vb::AppError& e) {
        switch (e.Number) {
        case 364: return Handling::Leave;  // the splash was unloaded meanwhile
        // 402 and 440 go on to the next step; any other error goes to the trap.
        case 402:
        case 440: return Handling::Next;
        default: return Handling::Trap;
        }
    });
    // If step 10 does not complete, the auto-hide step does not run.
    if (!t.step(10, [&] { tmrShow->SetEnabled(false); }))
        return;
    t.step(20, [&] {
        // A tick comes only after 5 s with no normal SetSplash call, so auto-hide closes the
        // splash once progress reports stop.
        if (Visible() && state().autoHide)
            closeByProgram();
    });
}

void frmSplash::Form_Load()
{
    Traced t("frmSplash", "Sub Form_Load");
    // Every error moves on to the next step, so a missing icon or screen does not stop the load.
    t.onError([](const vb::AppError&) { return Handling::Next; });
    if (gClosingDown) {
        t.step(10, [&] { zol::Forms::Unload(*this); });
        return;
    }
    // Each load clears a block left over from earlier.
    state().blocked = false;
    t.step(20, [&] {
        const QPixmap icon =
            modZOLEXERequired::GetStdResPicture(QStringLiteral("TALVOPALM"), true, 0, 1, false, 16, 16);
        if (!icon.isNull())
            setWindowIcon(QIcon(icon));
    });
    t.step(30, [&] {
        // Two twips from the top, centred on the form's screen, or on the primary screen when the
        // form has none yet. The left edge is half of the screen width in twips minus the form
        // width.
        SetTop(2);
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            SetLeft((zol::PixelsToTwips(s->geometry().width()) - Width()) / 2);
    });
}

void frmSplash::Form_QueryUnload(int& Cancel, int UnloadMode)
{
    Traced t("frmSplash", "Sub Form_QueryUnload",
             [&] { return Args().add("Cancel", Cancel).add("UnloadMode", UnloadMode); });
    t.onError([](const vb::AppError&) { return Handling::Next; });
    // Once the program has closed the splash, every later close request passes through unchanged.
    if (state().closedByProgram)
        return;
    // Until the program has closed the splash once (the end of start-up),
    // the user's close of it, the end of the desktop session or a
    // termination closes the whole program.
    if (UnloadMode == zol::vbFormControlMenu || UnloadMode == zol::vbAppWindows ||
        UnloadMode == zol::vbAppTaskManager) {
        t.step(10, [&] {
            if (!gClosingDown)
                modZOLEXERequired::RequestCloseDown();
        });
        // EndProgram runs for these modes even when close-down is already under way; only the
        // close-down request is skipped.
        zol::EndProgram(0);
    }
}

void frmSplash::lblCaption_DblClick()
{
    Traced t("frmSplash", "Sub lblCaption_DblClick");
    t.step(10, [&] { zol::Forms::Get<frmStatus>().Show(); });
}

void frmSplash::ZOLProgressMeter1_Click()
{
    Traced t("frmSplash", "Sub ZOLProgressMeter1_Click");
    if (!t.step(10, [&] {
            auto& s = state();
            // Trace: on clicks 1 to 4 the counter only counts up. The fifth click sees 4, raises
            // both levels to 9 and opens the status window. The reset to 0 plus the increment
            // below leaves 1, so from then on every fourth click opens it.
            if (s.clicks > 3) {
                DevLib::gDiagLevel = 9;
                DevLib::gLogLevel = 9;
                s.clicks = 0;
                zol::Forms::Get<frmStatus>().Show();
            }
        }))
        return;
    // Not reached when step 10 fails, so such a click is not counted.
    ++state().clicks;
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    // The event is still passed to the base filter rather than consumed.
    if (watched == lblCaption && event->type() == QEvent::MouseButtonDblClick)
        zol::Guarded([this] { lblCaption_DblClick(); });
    return FormBase::eventFilter(watched, event);
}

void frmSplash::ResetForTests()
{
    // Resets only the shared state; a loaded splash keeps its widgets and timer.
    state() = SplashState();
}
