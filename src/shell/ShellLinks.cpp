#include "shell/ShellLinks.h"

#include "platform/Forms.h"
#include "platform/Seams.h"
#include "shell/modZOLEXERequired.h"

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
    gClosingDown = true;
    try {
        zol::Forms::UnloadAll(zol::vbFormCode, true);
    } catch (const vb::AppError&) {
        // Close-down goes on whatever a window says.
    }
    zol::EndProgram(0);
}

}  // namespace modZOLEXERequired
