#pragma once
// The start-up module's program-wide objects and flags: the session object,
// the connection flags, the reply-done flag, the splash title, the holders
// of the connection objects, and the orderly way out.

#include <QString>
#include <memory>

#include "platform/Runtime.h"

class MFProxy;
class ZOLClass;
class CSocketGL01;
class CSocketMF01;
class CSocketMM01;
class CSocketFA01;
class CSocketCMDC;
class CSocketAR01;
class CSocketSY01;
class CSocketHR01;
class CSocketJS01;

namespace libMain {

// The session object: made at start-up, read by every subsystem.
inline std::shared_ptr<ZOLClass> gSessionClient;
// The settings proxy: made at start-up, read by the console.
inline std::shared_ptr<MFProxy> gMF;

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

// The splash title; the console's finishing step sets "ZOLServerTest".
inline QString gProgramName;

// Asks the session server again for the console's two settings sections;
// the answer arrives later, one event per entry.
void GetSettings();

// The connection objects. The console creates one on connect and drops it
// on disconnect; a connection object keeps itself alive while it handles a
// reply, so dropping it from an event that runs meanwhile is safe.
inline std::shared_ptr<CSocketGL01> gSocketGL01;
inline std::shared_ptr<CSocketMF01> gSocketMF01;
inline std::shared_ptr<CSocketMM01> gSocketMM01;
inline std::shared_ptr<CSocketFA01> gSocketFA01;
inline std::shared_ptr<CSocketCMDC> gSocketCMDC;
inline std::shared_ptr<CSocketAR01> gSocketAR01;
inline std::shared_ptr<CSocketSY01> gSocketSY01;
inline std::shared_ptr<CSocketHR01> gSocketHR01;
inline std::shared_ptr<CSocketJS01> gSocketJS01;
// The extra GL01 connections of the stress test, numbered from 1.
inline vb::VbArray<std::shared_ptr<CSocketGL01>> gSocketGL01X;
inline vb::VbArray<std::shared_ptr<CSocketSY01>> gSocketSY01X;

// Address and port of the module last connected.
inline QString gstrServer;
inline QString gstrPort;

// Close-down: on the first call, closing begins and the session link is
// released; on every call each loaded window is hidden and unloaded in load
// order; then the program ends. It does not return.
// Start-up completes it with the objects it makes itself (the session
// storage and the district list, released on the first call).
[[noreturn]] void CloseDown();

}  // namespace libMain
