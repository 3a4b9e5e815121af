#pragma once
// zolhub's lines on stderr ("zolhub: TEXT"), which may be a pipe nobody
// reads or a terminal on hold: see zol::StderrLines.

#include <QString>

#include "runtime/LogWriter.h"

// main's own, once the application object exists; Say writes through it.
void SetStderrLines(zol::StderrLines* lines);
void Say(const QString& text);
// For an end that skips the destructors: what waits is tried within the
// writer's limit.
void FlushStderr();
