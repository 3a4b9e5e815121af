/*
 * Routes each zolhub message to the installed stderr lines, or to stderr.
 */
#include "Stderr.h"

#include <cstdio>

void Say(const QString& text)
{
    // Without installed lines, the "zolhub: " prefix and newline are added here.
    if (zol::StderrLines* lines = stderrLinesSeam.get())
        lines->Say(text);
    else
        std::fprintf(stderr, "zolhub: %s\n", qPrintable(text));
}
