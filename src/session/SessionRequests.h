#pragma once
// The shell's requests around the session and a server connection: the
// server version check, the security and user-security requests and the
// launcher instance id of this program.

#include <QString>

#include "runtime/ZOLCollection.h"
#include "runtime/ProgramState.h"

namespace modZOLEXERequired {

// False when the server's version (SERVER_VERSION, or SERVER_VERSION_NEB
// with neb) fits the program's: same major version, minor not below ours.
// On a mismatch shows "Version mismatch", writes a log line and answers True.
bool CheckServerVersion(bool neb);

// Sets up the user's security for a module and year on the session server
// and keeps the module and task security it leaves. A year of two blanks,
// or one outside 0..99, becomes the user's year (written back). Every step
// that fails is skipped; without a session object nothing is sent.
void SecurityRequestForModule(const QString& strApp, const QString& strmodule, QString& strFiscalYear);
// What the last security request left (read by nothing else).
inline zol::ZOLCollectionPtr mcolModuleSecurity;
inline zol::ZOLCollectionPtr mcolTaskSecurity;

// The user-security list: the server's reply set, one DEDaru::UsersecItem
// (Program, parms) per entry; an empty set without a session object.
zol::ZOLCollectionPtr UsersecRequestAll(bool refresh);

// This program's launcher instance: 0 under the session server's own name,
// the session's instance while there is a session object, else 2.
long GetHUBInstanceIDfromCaller();

// Tests: no security lists kept.
void ResetSessionRequestsForTests();
inline const zol::ProgramState::Registrar sessionRequestsReset{zol::ProgramState::Stage::Session,
                                                               &ResetSessionRequestsForTests};

}  // namespace modZOLEXERequired
