#pragma once
// What the status window, the splash and the wait loop need from parts of
// the program that are built elsewhere: the orderly close-down, the
// session's connection wait time and the printing of a window's picture.
// Each owner installs itself here; until it does, the fallback stated below
// applies.

#include <functional>

namespace zol {
class FormBase;
}

namespace modZOLEXERequired {

// ---- Close-down ----------------------------------------------------------------

// The program's orderly way out (libMain's CloseDown). It normally ends the
// program and does not return. Without an installed routine it is
// libMain::CloseDown.
void SetCloseDownRoutine(std::function<void()> routine);
void RequestCloseDown();

// ---- The session object, as the wait loop sees it --------------------------------

class SessionWaitTime {
public:
    virtual ~SessionWaitTime() = default;
    // The session's connection wait time in seconds; may raise.
    virtual long lngConnectionWaitTime() const = 0;
};
// The session object while there is one; null means "no session object".
inline SessionWaitTime* gSessionWaitTime = nullptr;

// ---- Printing a window's picture ---------------------------------------------------

// Captures the window and prints the picture with every default (the screen
// capture routines install it). Without one, "Print Screen" prints nothing.
inline std::function<void(zol::FormBase&)> gPrintFormPicture;

}  // namespace modZOLEXERequired
