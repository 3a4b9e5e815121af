#pragma once
// Limits of the system that every program of the family meets alike.

namespace zol {

// The stress test opens up to 990 connections at once, more than the usual
// soft limit on open files; every program that takes part raises it.
// Raises the soft limit on open files to the hard limit; returns the soft
// limit in force afterwards (-1 when it cannot be read).
long RaiseOpenFileLimit();
// The soft limit on open files in force (-1 when it cannot be read).
long OpenFileLimit();

// Descriptors kept free for what the program cannot do without once it
// runs: the window system (a window or dialog shown, its backing store, the
// fonts it loads), the trap's error report (the system report, the error
// log and the process it is handed to), the logs and the settings. Each of
// those takes a few at a time and gives them back; an open that would
// leave fewer than this many free is refused as that open's error, rather
// than leaving the window system waiting for a descriptor for good.
inline constexpr int DescriptorReserve = 32;

// How many more descriptors the process can open below its soft limit,
// counted up to `atMost` (asking "at least n?" needs no more than n). When
// the limit cannot be read the answer is `atMost`: nothing is refused on a
// guess.
int FreeDescriptors(int atMost);

// Under a limit on file size (a user's `ulimit -f`, a service manager's
// setting) a write past it would raise SIGXFSZ, which ends the program on
// the spot. Ignored, the write fails with EFBIG instead and is reported
// like a full disk. Called first thing at start-up by every program.
void IgnoreFileSizeSignal();

}  // namespace zol
