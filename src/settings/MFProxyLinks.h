#pragma once
// What the settings proxy needs from parts of the program that are built
// elsewhere: the shell's two call-backs and two values of the session
// client. Each owner installs itself here at start-up; until it does, the
// fallback stated below applies.

#include <QtGlobal>
#include <functional>
#include "runtime/ProgramState.h"

namespace MFProxyLinks {

// libMain's DoneGettingSettings: the last entry of a settings answer has
// arrived. Without one, nothing happens.
inline std::function<void()> gDoneGettingSettings;
// libMain's DoneGettingMF: the session server has master files ready.
// Without one, nothing happens.
inline std::function<void()> gDoneGettingMF;
// GetHUBInstanceIDfromCaller: the launcher instance id of this program.
// Without one, 2, the answer while there is no session object.
inline std::function<qint32()> gHUBInstanceIDfromCaller;
// booLostHUB of the session client: the link to the session server is
// lost. Without one, False.
inline std::function<bool()> gLostHUB;

void DoneGettingSettings();
void DoneGettingMF();
qint32 GetHUBInstanceIDfromCaller();
bool booLostHUB();

// Tests: no call-backs installed.
void ResetForTests();
inline const zol::ProgramState::Registrar linksReset{zol::ProgramState::Stage::Hooks, &ResetForTests};

}  // namespace MFProxyLinks
