#pragma once
// The start-up module: the program's entry routine and the steps it calls,
// the two call-backs through which the settings proxy hands control back to
// the shell, the orderly way out, and most of the program-wide variables.
//
// Main prepares the environment, opens the session with the session server,
// asks for the console's settings and returns; from then on the program runs
// on events. The last entry of every settings answer runs
// DoneGettingSettings, which runs the console's finishing step. CloseDown
// is the one orderly way out.

#include <QString>
#include <functional>
#include <memory>

#include "platform/Runtime.h"
#include "platform/ZOLCollection.h"

class ZOLClass;
class MFProxy;
class CSocketMgr;
class CSocketGL01;
class CSocketSY01;
class CSocketHR01;
class CSocketFA01;
class CSocketMM01;
class CSocketMF01;
class CSocketAR01;
class CSocketCMDC;
class CSocketJS01;
namespace DEDaru {
class SessionStorage;
}

namespace libMain {

// ---- Program-wide variables ------------------------------------------------------

// A module's connection has completed its handshake.
inline bool booGL01Connected = false;
inline bool booSY01Connected = false;
inline bool booHR01Connected = false;
inline bool booFA01Connected = false;
inline bool booMM01Connected = false;
inline bool booMF01Connected = false;
inline bool booAR01Connected = false;
inline bool booCMDCConnected = false;
inline bool booJS01Connected = false;
// A module the console never offers; nothing sets it True.
inline bool booST01Connected = false;

// The selected module can take commands.
inline bool booCanExecute = false;
// The reply to the last command is complete.
inline bool booResultsDone = false;

// The session object: made at start-up, read by every subsystem.
inline std::shared_ptr<ZOLClass> gSessionClient;
// The settings proxy: made at start-up, read by the console.
inline std::shared_ptr<MFProxy> gMF;
// The session server's session-storage object: held from start-up until
// close-down, used by nothing.
inline std::shared_ptr<DEDaru::SessionStorage> gSessionStorage;
// The district and field master lists, built when the session server says
// master files are ready. Start-up makes an empty field master list.
inline zol::ZOLCollectionPtr gDistrictList;
inline zol::ZOLCollectionPtr gFieldMasterList;

// The connection objects. The console creates one on connect and drops it
// on disconnect; a connection object keeps itself alive while it handles a
// reply, so dropping it from an event that runs meanwhile is safe.
inline std::shared_ptr<CSocketGL01> gSocketGL01;
inline std::shared_ptr<CSocketSY01> gSocketSY01;
inline std::shared_ptr<CSocketHR01> gSocketHR01;
inline std::shared_ptr<CSocketFA01> gSocketFA01;
inline std::shared_ptr<CSocketMM01> gSocketMM01;
inline std::shared_ptr<CSocketMF01> gSocketMF01;
inline std::shared_ptr<CSocketAR01> gSocketAR01;
inline std::shared_ptr<CSocketCMDC> gSocketCMDC;
inline std::shared_ptr<CSocketJS01> gSocketJS01;
// The extra connections, numbered from 1: those of GL01 serve the stress test.
inline vb::VbArray<std::shared_ptr<CSocketGL01>> gSocketGL01X;
inline vb::VbArray<std::shared_ptr<CSocketSY01>> gSocketSY01X;

// The splash title; the console's finishing step sets "ZOLServerTest".
inline QString gProgramName;
// Address and port of the module last connected.
inline QString gstrServer;
inline QString gstrPort;

// The launcher's data path; nothing in this program sets it.
inline QString ZOLPathDataHUBUser;
// The About box's log servers, entries 1 to 4: names, connection objects
// and logging-settings texts. Nothing in this program fills the first two.
inline vb::VbArray<QString> gstrLogServers{1, 4};
inline vb::VbArray<std::shared_ptr<CSocketMgr>> gobjLogConnections{1, 4};
inline vb::VbArray<QString> gstrLogSettings{1, 4};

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
inline std::function<void()> gFinishSetup;
// Makes the session server's session-storage object by its name. Empty:
// DEDaru::SessionStorage::New. Tests put a failing one here.
inline std::function<std::shared_ptr<DEDaru::SessionStorage>()> gCreateSessionStorage;

// ---- Close-down ------------------------------------------------------------------------

// On the first call, closing begins, the session link is closed and the
// session storage and district list are released; on every call each loaded
// window is hidden and unloaded in load order; then the program ends. It
// does not return, and lets no error out.
[[noreturn]] void CloseDown();

// ---- Tests -------------------------------------------------------------------------------

// Tests: every variable and hook above as at start; the objects held are
// released, the time limit of the first settings answer is stopped.
void ResetForTests();

}  // namespace libMain
