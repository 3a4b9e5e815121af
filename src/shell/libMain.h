#pragma once
// Program-wide variables of the start-up module: the connection flags, the
// reply-done flag, the splash title and the holders of the connection
// objects.

#include <QString>
#include <memory>

#include "platform/Runtime.h"

class CSocketGL01;
class CSocketMF01;
class CSocketMM01;
class CSocketFA01;
class CSocketCMDC;
class CSocketAR01;

namespace libMain {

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

// The connection objects. The console creates one on connect and drops it
// on disconnect; a connection object keeps itself alive while it handles a
// reply, so dropping it from an event that runs meanwhile is safe.
inline std::shared_ptr<CSocketGL01> gSocketGL01;
inline std::shared_ptr<CSocketMF01> gSocketMF01;
inline std::shared_ptr<CSocketMM01> gSocketMM01;
inline std::shared_ptr<CSocketFA01> gSocketFA01;
inline std::shared_ptr<CSocketCMDC> gSocketCMDC;
inline std::shared_ptr<CSocketAR01> gSocketAR01;
// The extra GL01 connections of the stress test, numbered from 1.
inline vb::VbArray<std::shared_ptr<CSocketGL01>> gSocketGL01X;

}  // namespace libMain
