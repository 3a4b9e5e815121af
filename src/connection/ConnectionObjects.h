#pragma once
// The program-wide connection objects of the start-up module. They sit here,
// with the classes they hold, rather than beside the module's other
// variables in shell/libMain.h, which knows nothing of the connection layer.

#include <memory>

#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/CSocketVariants.h"
#include "runtime/ProgramState.h"
#include "runtime/Runtime.h"

namespace libMain {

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

// The About box's log servers' connection objects, entries 1 to 4; nothing
// in this program fills them (their names and settings are in
// shell/libMain.h).
inline vb::VbArray<std::shared_ptr<CSocketMgr>> gobjLogConnections{1, 4};

// Tests: no connection object. They go before the session objects, on
// which they may still call.
inline const zol::ProgramState::Registrar connectionsReset{zol::ProgramState::Stage::Connections, [] {
                                                               gSocketGL01X = {};
                                                               gSocketSY01X = {};
                                                               gSocketGL01.reset();
                                                               gSocketSY01.reset();
                                                               gSocketHR01.reset();
                                                               gSocketFA01.reset();
                                                               gSocketMM01.reset();
                                                               gSocketMF01.reset();
                                                               gSocketAR01.reset();
                                                               gSocketCMDC.reset();
                                                               gSocketJS01.reset();
                                                               gobjLogConnections =
                                                                   vb::VbArray<std::shared_ptr<CSocketMgr>>(1, 4);
                                                           }};

}  // namespace libMain
