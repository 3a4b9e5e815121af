#include "connection/ConsoleLink.h"

#include "runtime/Runtime.h"
#include "platform/os/Seams.h"

namespace connection {

using ConsoleSeam = zol::Seam<ConsoleLink, DetachedConsole>;

void ConsoleLink::CheckConnection(long idx)
{
    if (idx < 0 || idx > MaxConnection)
        vb::Raise(vb::ErrSubscript);
}

ConsoleLink& console()
{
    return ConsoleSeam::get();
}

void SetConsole(std::unique_ptr<ConsoleLink> link)
{
    ConsoleSeam::set(std::move(link));
}

}  // namespace connection
