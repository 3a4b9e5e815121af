#pragma once
// The program-wide variables of the start-up module, read and written by
// every layer. The start-up and close-down routines themselves belong to the
// program's assembly (app/Startup.h).

#include <QString>
#include <functional>
#include <memory>

#include "runtime/ProgramState.h"
#include "runtime/Runtime.h"
#include "runtime/ZOLCollection.h"

class ZOLClass;
class MFProxy;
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

// The connection objects: connection/ConnectionObjects.h.

// The splash title; the console's finishing step sets "ZOLServerTest".
inline QString gProgramName;
// Address and port of the module last connected.
inline QString gstrServer;
inline QString gstrPort;

// The launcher's data path; nothing in this program sets it.
inline QString ZOLPathDataHUBUser;
// The About box's log servers, entries 1 to 4: names and logging-settings
// texts (their connection objects: connection/ConnectionObjects.h). Nothing
// in this program fills the names.
inline vb::VbArray<QString> gstrLogServers{1, 4};
inline vb::VbArray<QString> gstrLogSettings{1, 4};

// Tests: every variable above as at start. The connection objects go in an
// earlier stage: they may still call on the session.
inline const zol::ProgramState::Registrar variablesReset{
    zol::ProgramState::Stage::Session, [] {
        for (bool* b : {&booGL01Connected, &booSY01Connected, &booHR01Connected, &booFA01Connected, &booMM01Connected,
                        &booMF01Connected, &booAR01Connected, &booCMDCConnected, &booJS01Connected, &booST01Connected,
                        &booCanExecute, &booResultsDone})
            *b = false;
        gMF.reset();
        gSessionStorage.reset();
        gSessionClient.reset();
        gDistrictList.reset();
        gFieldMasterList.reset();
        for (QString* s : {&gProgramName, &gstrServer, &gstrPort, &ZOLPathDataHUBUser})
            s->clear();
        gstrLogServers = vb::VbArray<QString>(1, 4);
        gstrLogSettings = vb::VbArray<QString>(1, 4);
    }};

}  // namespace libMain
