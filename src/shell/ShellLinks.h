#pragma once
// What the shell needs from the layers above it: the orderly close-down, the
// settings request, the support-information file of a screen recording and
// the session object's values.
// Each owner installs itself here; until it does, the fallback stated below
// applies.

#include <QString>
#include <functional>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

namespace modZOLEXERequired {

// ---- Close-down ----------------------------------------------------------------

// The program's orderly way out (libMain's CloseDown, installed by the
// program's assembly). It normally ends the program and does not return.
// Without an installed routine every loaded window is unloaded and the
// program ends.
inline zol::Seam<std::function<void()>> closeDownSeam;
void RequestCloseDown();

// ---- The settings request ------------------------------------------------------

// Asks the session server for the console's settings again (libMain's
// GetSettings, installed by the program's assembly); nothing without one.
inline zol::Seam<std::function<void()>> settingsRequestSeam;
void RequestSettings();

// ---- The support-information file ----------------------------------------------

// Writes the About box's support information into the file (installed by the
// program's assembly); without a writer no file is written.
inline zol::Seam<std::function<void(const QString& path)>> supportInfoSeam;
void WriteSupportInfo(const QString& path);

// ---- The session object, as the shell sees it --------------------------------

class SessionView {
public:
    virtual ~SessionView() = default;
    // The session's connection wait time in seconds; may raise.
    virtual long lngConnectionWaitTime() const = 0;
    // The session's user, for the foot line of a printed screen; may raise.
    virtual QString strUserName() const = 0;
    virtual QString strUserDiNo() const = 0;
    virtual QString strUserDiName() const = 0;
    virtual QString strUserSite() const = 0;
    virtual QString strUserYear() const = 0;
    virtual QString strServerUserName() const = 0;
};
// The session object while there is one; null means "no session object".
inline zol::Seam<SessionView*> sessionViewSeam;

// Tests: no close-down routine and no session object installed.
void ResetShellLinksForTests();
inline const zol::ProgramState::Registrar shellLinksReset{zol::ProgramState::Stage::Hooks, &ResetShellLinksForTests};

}  // namespace modZOLEXERequired
