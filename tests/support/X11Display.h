#pragma once
// A private X server (Xvfb) for end-to-end tests that need a real window
// system: a window closed through the window manager's close request, the
// way a user closes it with the close box. Without Xvfb or the X client
// library the display does not start and such tests skip.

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
    // 10 s); false when it cannot.
    bool start(QSize screen = QSize(1600, 1200));
    // ":N" once started.
    QString display() const { return m_display; }
    // Starts openbox on the display and waits until it manages windows
    // (time limit 10 s); false when it cannot.
    bool startWindowManager();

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

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

}  // namespace zoltest
