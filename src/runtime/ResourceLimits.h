#pragma once
// Limits of the system that every program of the family meets alike.

namespace zol {

// The stress test opens up to 990 connections at once, more than the usual
// soft limit on open files; every program that takes part raises it.
// Raises the soft limit on open files to the hard limit; returns the soft
// limit in force afterwards (-1 when it cannot be read).
long RaiseOpenFileLimit();

// Under a limit on file size (a user's `ulimit -f`, a service manager's
// setting) a write past it would raise SIGXFSZ, which ends the program on
// the spot. Ignored, the write fails with EFBIG instead and is reported
// like a full disk. Called first thing at start-up by every program.
void IgnoreFileSizeSignal();

}  // namespace zol
