#pragma once
// A private X server (Xvfb) for end-to-end tests that need a real window
// system: a window closed through the window manager's close request, the
// way a user closes it with the close box. Without Xvfb or the X client
// library the display does not start and such tests skip.

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace zoltest {

class X11Display {
public:
    X11Display() = default;
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Starts Xvfb on a free display with a screen of this size (time limit
    // kHangLimitMs); false when it cannot.
    bool start(QSize screen = QSize(1600, 1200));
    // ":N" once started.
    QString display() const { return m_display; }
    // Starts openbox on the display and waits until it manages windows and
    // activates them (time limit kHangLimitMs); false when it cannot.
    bool startWindowManager();
    // Both: empty when the display and its window manager run, else why not
    // (for the test's skip).
    QString startWithWindowManager(QSize screen = QSize(1600, 1200));

    // Starts the running test again in `child` on this display (xcb), with
    // the environment variable `part` set to `value` so that the child knows
    // its part; its output and errors come merged. False when it does not
    // start.
    bool startThisTestAgain(QProcess& child, const QString& part, const QString& value) const;

    // Where a mapped top-level window of this title stands on the screen:
    // its frame (the window manager's decoration around it, or the window
    // itself without one) and its inner area.
    struct Placement {
        QRect frame;
        QRect inner;
    };
    std::optional<Placement> placement(const QString& title) const;

    // A mapped top-level window has this title.
    bool windowShown(const QString& title) const;
    // Sends WM_DELETE_WINDOW to the mapped top-level window of this title;
    // false when there is none.
    bool requestClose(const QString& title) const;

    // A key pressed and released on the mapped top-level window of this
    // title, as the program would get it typed (a sent event: Qt takes its
    // modifiers from the event). `keysym` is an X keysym ("Return" 0xff0d,
    // "F9" 0xffc6, a Latin-1 character its own code); `modifiers` an X mask
    // (Shift 1, Control 4). False when there is no such window or key.
    bool pressKey(const QString& title, quint32 keysym, quint16 modifiers = 0) const;
    // A left click at `at` (in the window's own coordinates) on the mapped
    // top-level window of this title, sent as pressKey sends a key; false
    // when there is no such window.
    bool click(const QString& title, QPoint at) const;
    // Each character of Latin-1 text as its key, with Shift where the
    // keyboard needs it.
    bool typeText(const QString& title, const QString& text) const;
    // The X window of the top-level window of this title, shown or not (a
    // minimised window is unmapped); 0 when there is none.
    quint32 windowOf(const QString& title) const;
    // Its WM_TRANSIENT_FOR, the window it belongs to; 0 when it has none.
    quint32 transientFor(const QString& title) const;
    // The window of title `upper` is stacked above that of `lower`.
    bool stackedAbove(const QString& upper, const QString& lower) const;
    // Asks the window manager to minimise the window, as xdotool's
    // windowminimize does (WM_CHANGE_STATE, iconic).
    bool requestMinimise(const QString& title) const;
    // Asks the window manager to activate the window, as a click on a
    // taskbar does (_NET_ACTIVE_WINDOW).
    bool requestActivate(const QString& title) const;

    // The window manager's active window (_NET_ACTIVE_WINDOW) is the
    // top-level window of this title.
    bool isActive(const QString& title) const;
    // A key pressed and released as the keyboard types it (XTEST, through
    // xdotool): it goes to whichever window has the keyboard focus. `key` is
    // an X keysym name ("F12"). False when xdotool is missing or fails.
    bool typeKeyAtFocus(const QString& key) const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

}  // namespace zoltest
