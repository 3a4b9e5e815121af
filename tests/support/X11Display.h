#pragma once
// A private X server (Xvfb) for end-to-end tests that need a real window
// system: a window closed through the window manager's close request, the
// way a user closes it with the close box. Without Xvfb or the X client
// library the display does not start and such tests skip.

#include <QProcess>
#include <QString>

namespace zoltest {

class X11Display {
public:
    X11Display() = default;
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Starts Xvfb on a free display (time limit 10 s); false when it cannot.
    bool start();
    // ":N" once started.
    QString display() const { return m_display; }

    // A mapped top-level window has this title.
    bool windowShown(const QString& title) const;
    // Sends WM_DELETE_WINDOW to the mapped top-level window of this title;
    // false when there is none.
    bool requestClose(const QString& title) const;

private:
    QProcess m_server;
    QString m_display;
};

}  // namespace zoltest
