#pragma once
// Development-environment test, source names of assertion messages, the two
// status levels and the server values of the last handshake.

#include <QObject>
#include <QString>
#include "runtime/ProgramState.h"

namespace DevLib {

// Highest status level shown in the status window / written to the log.
inline int gDiagLevel = -1;
inline int gLogLevel = -1;

// A new connection has completed its handshake.
inline bool booReceivedReady = false;

// False when the settings proxy sends its writes, True when the session
// server reports them stored.
inline bool gbooDoneUpdatingSettings = false;

// Version digits and the 47 characters of server information from a
// server's ready reply; the session server's version (read only by the
// second form of the version check) and information block in the same
// layout, which nothing in this program sets.
inline QString SERVER_VERSION;
inline QString SERVER_INFO;
inline QString SERVER_VERSION_NEB;
inline QString SERVER_INFO_NEB;

// "<executable>.<component>[.<procedure>]": the source of assertion messages.
QString SourceName(const QString& component, const QString& procedure);
QString SourceName(const QObject* component, const QString& procedure);

// Tests: levels, flags and server values as at start.
void ResetForTests();
inline const zol::ProgramState::Registrar devLibReset{zol::ProgramState::Stage::Modules, &ResetForTests};

}  // namespace DevLib
