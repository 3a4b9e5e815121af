#pragma once
// Waiting for a server without blocking: the wait loop lets events run
// until a watched flag takes the awaited value, a time limit passes or the
// program starts closing down. During the wait every window but the splash
// is disabled and the mouse pointer shows the hourglass. Also the pause
// WaitSeconds and the test IsFormLoaded.

#include <QString>
#include <functional>
#include "runtime/ProgramState.h"

namespace zol {
class StatusBar;
}

namespace modZOLEXERequired {

// Waits until `watched` equals `awaited`; True when it does at the end.
// limitSeconds is the wished limit and receives the limit used: at least
// the session's connection wait time, 185 for 0 without a session object,
// and 186 for anything outside 120..600. statusBar (may be null) blinks a
// waiting text every 2 seconds. disableForms disables every window but the
// splash; reset first sets `watched` to the opposite of `awaited`;
// noHourglass leaves the mouse pointer alone. The four window names and the
// caption are not used. A wait started during a wait returns False at once
// and changes nothing. cannotCome, when given, is asked on every pass; once
// it answers True (the connection the answer would come on has ended) the
// wait ends at once, as it would at its limit. Never raises.
bool ServerResponse(bool& watched, bool awaited, long& limitSeconds, zol::StatusBar* statusBar,
                    bool disableForms, const QString& form1, const QString& form2, const QString& form3,
                    const QString& form4, const QString& caption, bool reset, bool noHourglass,
                    const std::function<bool()>& cannotCome = {});

// The limit a wait for a server uses for a wished limit (the rule above).
long ServerResponseLimit(long limitSeconds);

// False disables every enabled loaded window whose upper-case name is not
// one of the four names (given in upper case) and remembers it; True
// enables the remembered windows again and forgets them.
void EnableForms(bool enable, const QString& form1, const QString& form2, const QString& form3,
                 const QString& form4, bool noHourglass);

// Lets events run for about that many seconds (the end is rounded to a
// whole second, so 1 lasts between half a second and one and a half).
void WaitSeconds(long seconds);

// A loaded window has that name, compared without regard to case.
bool IsFormLoaded(const QString& name);

// The mouse pointer of the whole program: the hourglass, or the default.
void SetHourglass(bool on);

// Tests: no wait under way and the blink off.
void ResetWaitForTests();
inline const zol::ProgramState::Registrar waitReset{zol::ProgramState::Stage::Modules, &ResetWaitForTests};

}  // namespace modZOLEXERequired
