#pragma once
// The start-up module's routines: the program's entry routine and the steps
// it calls, the two call-backs through which the settings proxy hands control
// back, and the orderly way out. They assemble the program from every layer,
// so they sit above all of them; the program-wide variables they set are in
// shell/libMain.h.
//
// Main prepares the environment, opens the session with the session server,
// asks for the console's settings and returns; from then on the program runs
// on events. The last entry of every settings answer runs
// DoneGettingSettings, which runs the console's finishing step. CloseDown
// is the one orderly way out.

#include <QString>
#include <functional>
#include <memory>

#include "runtime/Seam.h"
#include "runtime/ZOLCollection.h"
#include "shell/libMain.h"
#include "runtime/ProgramState.h"

namespace libMain {

// ---- Start-up ----------------------------------------------------------------------

// The entry routine: environment, status window, session, security, session
// storage, settings request. Returns once the request is sent; the answer
// arrives through the event loop.
void Main();
// Makes the session object, ends the program when the launcher gave no
// session, opens the session, makes the settings proxy, shows the splash.
void SetupHUB();
// The user's security for the general-ledger reports module; only status
// lines use the answer.
void SetUpSecurity();
// Asks for the console's settings sections "GENERAL" and "MESSAGES"; the
// answer arrives later, one event per entry. Nothing while closing down.
void GetSettings();

// ---- Call-backs of the settings proxy -----------------------------------------------

// The last entry of a settings answer has arrived: runs the console's
// finishing step, after every answer.
void DoneGettingSettings();
// The session server has master files ready: builds the district and field
// master lists.
void DoneGettingMF();
// The master list stored under the name (trailing blanks ignored); no
// object, and a level-0 status line, when none is.
zol::ZOLCollectionPtr MasterListGet(const QString& ID);

// The console's finishing step. Empty: frmMain.FinishSetup on the console
// window's one object. Tests put their own here.
inline zol::Seam<std::function<void()>> finishSetupSeam;
// Makes the session server's session-storage object by its name. Empty:
// DEDaru::SessionStorage::New. Tests put a failing one here.
inline zol::Seam<std::function<std::shared_ptr<DEDaru::SessionStorage>()>> sessionStorageSeam;

// Installs the routines through which the shell reaches the layers above it:
// close-down, the settings request and the About box's support file. Main
// does this first (and then links the settings proxy's call-backs); the tests
// do it at start and again after every test, once the resets have run.
void InstallLinks();

// ---- Close-down ------------------------------------------------------------------------

// On the first call, closing begins, the session link is closed and the
// session storage and district list are released; on every call each loaded
// window is hidden and unloaded in load order; then the program ends. It
// does not return, and lets no error out.
[[noreturn]] void CloseDown();

// ---- Tests -------------------------------------------------------------------------------

// Tests: the hooks above empty, the first settings answer not yet awaited
// and its time limit stopped (the module's variables reset themselves:
// shell/libMain.h, connection/ConnectionObjects.h).
void ResetForTests();
inline const zol::ProgramState::Registrar startupReset{zol::ProgramState::Stage::Hooks, &ResetForTests};

}  // namespace libMain
