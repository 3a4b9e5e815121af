/*
 * Rejects connection numbers outside 0 to MaxConnection and hands out the installed console.
 */
#include "connection/ConsoleLink.h"

#include "runtime/Runtime.h"

namespace connection {

void ConsoleLink::CheckConnection(long idx)
{
    if (idx < 0 || idx > MaxConnection)
        vb::Raise(vb::ErrSubscript);
}

ConsoleLink& console()
{
    return consoleSeam.get();
}

}  // namespace connection
