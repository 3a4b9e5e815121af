#pragma once
// The status log file and its three switches: the command-line key, the
// marker file and a running process.

#include <QString>
#include <functional>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

namespace modZOLEXERequired {

// Appends one line to the status log when file logging is on; every call
// also runs the switch checks.
void WriteLogLine(const QString& text);
// The text with "0" characters in front up to the width.
QString ZeroPad(const QString& text, int width);
bool IsProcessRunning(const QString& name, long length);
bool IsProcessRunningNT(const QString& name, long length);
bool IsProcessRunning9x(const QString& name, long length);
// Always the NT family here.
long GetPlatformID();

// The status log is a side channel: a failure to write it must not reach
// the trap of whichever procedure wrote the line. It is told once per run
// to this reporter (the status window shows it) and the next line tries
// again.
inline zol::Seam<std::function<void(const QString&)>> logFailureSeam;

// The file the status log writes to (empty before the first call).
QString StatusLogFileName();

// Tests: the log not yet started, no failure reported, no reporter.
void ResetStatusLogForTests();
inline const zol::ProgramState::Registrar statusLogReset{zol::ProgramState::Stage::Modules, &ResetStatusLogForTests};

}  // namespace modZOLEXERequired
