#pragma once
// The stress test opens up to 990 connections at once, more than the usual
// soft limit on open files; every program that takes part raises it.

namespace zol {

// Raises the soft limit on open files to the hard limit; returns the soft
// limit in force afterwards (-1 when it cannot be read).
long RaiseOpenFileLimit();

// A write past a file-size limit then fails with EFBIG, reported like a full disk, instead of killing the program.
void IgnoreFileSizeSignal();

}  // namespace zol
