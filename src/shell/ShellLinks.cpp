#include "shell/ShellLinks.h"

#include "shell/libMain.h"

namespace modZOLEXERequired {

namespace {
std::function<void()>& closeDownRoutine()
{
    static std::function<void()> r;
    return r;
}
}  // namespace

void SetCloseDownRoutine(std::function<void()> routine)
{
    closeDownRoutine() = std::move(routine);
}

void RequestCloseDown()
{
    if (const auto& r = closeDownRoutine()) {
        r();
        return;
    }
    libMain::CloseDown();
}

void ResetShellLinksForTests()
{
    closeDownRoutine() = nullptr;
    gSessionWaitTime = nullptr;
}

}  // namespace modZOLEXERequired
