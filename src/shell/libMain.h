#pragma once
// The program-wide variables of the start-up module, read and written by
// every layer. The start-up and close-down routines themselves belong to the
// program's assembly (app/Startup.h).

#include <QString>
#include <functional>
#include <memory>

#include "runtime/Runtime.h"
#include "runtime/ZOLCollection.h"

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

}  // namespace libMain
