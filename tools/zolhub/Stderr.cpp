#include "Stderr.h"

#include <cstdio>

namespace {
zol::StderrLines* g_stderr = nullptr;
}  // namespace

void SetStderrLines(zol::StderrLines* lines)
{
    g_stderr = lines;
}

void Say(const QString& text)
{
    if (g_stderr)
        g_stderr->Say(text);
    else  // before the event loop exists, when nothing is served yet
        std::fprintf(stderr, "zolhub: %s\n", qPrintable(text));
}

void FlushStderr()
{
    if (g_stderr)
        g_stderr->Flush();
}
