#pragma once
// What a server's replies may cost the console. A server may send anything
// up to the frame size limit, and a data reply's header may announce any
// number of records; without these bounds one reply of a few megabytes
// became millions of result lines and took the console's memory with it.
// README.md states the same figures; change them together.

#include <QtGlobal>

#include "platform/controls/Scrollback.h"

namespace connection::bounds {

// The records of one data reply that are listed in the results window and
// kept as raw data: at most this many, and at most this many characters of
// records in all. The rest are counted in one result line.
inline constexpr qint64 MaxRecordsPerReply = 50'000;
inline constexpr qint64 MaxRecordCharsPerReply = 4'000'000;

// A longer result line keeps its first characters and says how many more
// were left out.
inline constexpr qsizetype MaxLineChars = 100'000;

// The scrollback of the results window and of the raw-data box: when a box
// holds more lines or characters than this, its oldest lines go (down to
// nine tenths of the bound, so that this happens now and then, not with
// every line) and one line at that end says how many went. The status
// window keeps the same (zol::Scrollback).
inline constexpr qsizetype ScrollbackLines = zol::Scrollback::DefaultLines;
inline constexpr qsizetype ScrollbackChars = zol::Scrollback::DefaultChars;

}  // namespace connection::bounds
