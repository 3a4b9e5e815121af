#pragma once
// Every entry from the event loop into the system's code (a slot, a timer
// tick, a socket or session event, main) runs under an entry guard: no
// exception crosses a Qt frame. An error nobody trapped is reported and ends
// the program, as an unhandled error ended the original.

#include <QString>
#include <exception>
#include <functional>

#include "runtime/AppError.h"
#include "runtime/Seam.h"
#include "runtime/ProgramState.h"

namespace zol {

// Reports an error that reached an entry point and ends the program. The
// error component installs its own dialog as the reporter; without one, a
// critical message box.
inline Seam<std::function<void(const vb::AppError&)>> unhandledReporterSeam;
inline const ProgramState::Registrar unhandledReporterReset{ProgramState::Stage::Seams, [] { unhandledReporterSeam.set({}); }};
void ReportUnhandled(const vb::AppError& e);

// Runs f; an AppError or any other exception is reported and ends the
// program; the end of the program itself (ProgramEnded in tests) is
// swallowed, as it was recorded where it happened.
void Guarded(const std::function<void()>& f);
int RunGuarded(const std::function<int()>& f);

}  // namespace zol
