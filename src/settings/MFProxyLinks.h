#pragma once
// What the settings proxy needs from parts of the program that are built
// elsewhere: the shell's two call-backs and two values of the session
// client. Each owner installs itself here at start-up; until it does, the
// fallback stated below applies.

#include <QtGlobal>
#include <functional>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

namespace MFProxyLinks {

// libMain's DoneGettingSettings: the last entry of a settings answer has
// arrived. Without one, nothing happens.
inline zol::Seam<std::function<void()>> doneGettingSettingsSeam;
// libMain's DoneGettingMF: the session server has master files ready.
// Without one, nothing happens.
inline zol::Seam<std::function<void()>> doneGettingMFSeam;
// GetHUBInstanceIDfromCaller: the launcher instance id of this program.
// Without one, 2, the answer while there is no session object.
inline zol::Seam<std::function<qint32()>> hubInstanceIDSeam;
// booLostHUB of the session client: the link to the session server is
// lost. Without one, False.
inline zol::Seam<std::function<bool()>> lostHUBSeam;

void DoneGettingSettings();
void DoneGettingMF();
qint32 GetHUBInstanceIDfromCaller();
bool booLostHUB();

// Tests: no call-backs installed.
void ResetForTests();
inline const zol::ProgramState::Registrar linksReset{zol::ProgramState::Stage::Hooks, &ResetForTests};

}  // namespace MFProxyLinks
