#pragma once
// zolhub's lines on stderr ("zolhub: TEXT"), which may be a pipe nobody
// reads or a terminal on hold: see zol::StderrLines.

#include <QString>

#include "runtime/LogWriter.h"
#include "runtime/Seam.h"

// main's own, installed once the application object exists.
inline zol::Seam<zol::StderrLines*> stderrLinesSeam;

// Through the installed lines; before them, when nothing is served yet,
// straight to stderr.
void Say(const QString& text);
