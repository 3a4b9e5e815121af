#pragma once
// What the status window, the splash and the wait loop need from parts of
// the program that are built elsewhere: the orderly close-down and the
// session's connection wait time.
// Each owner installs itself here; until it does, the fallback stated below
// applies.

#include <functional>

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

// Tests: no close-down routine and no session object installed.
void ResetShellLinksForTests();

}  // namespace modZOLEXERequired
