#include "shell/ShellLinks.h"

#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "runtime/AppError.h"
#include "shell/modZOLEXERequired.h"

namespace modZOLEXERequired {

namespace {
template <class F>
F& slot()
{
    static F f;
    return f;
}
using CloseDownSlot = std::function<void()>;
struct SettingsSlot : std::function<void()> {};
using WriterSlot = std::function<void(const QString&)>;
}  // namespace

void SetCloseDownRoutine(std::function<void()> routine)
{
    slot<CloseDownSlot>() = std::move(routine);
}

void RequestCloseDown()
{
    if (const auto& r = slot<CloseDownSlot>()) {
        r();
        return;
    }
    gClosingDown = true;
    try {
        zol::Forms::UnloadAll(zol::vbFormCode, true);
    } catch (const vb::AppError&) {
        // Ending matters more than an unload step that failed.
    }
    zol::EndProgram(0);
}

void SetSettingsRequestRoutine(std::function<void()> routine)
{
    static_cast<std::function<void()>&>(slot<SettingsSlot>()) = std::move(routine);
}

void RequestSettings()
{
    if (const auto& r = slot<SettingsSlot>())
        r();
}

void SetSupportInfoWriter(std::function<void(const QString&)> writer)
{
    slot<WriterSlot>() = std::move(writer);
}

void WriteSupportInfo(const QString& path)
{
    if (const auto& w = slot<WriterSlot>())
        w(path);
}

void ResetShellLinksForTests()
{
    slot<CloseDownSlot>() = nullptr;
    static_cast<std::function<void()>&>(slot<SettingsSlot>()) = nullptr;
    slot<WriterSlot>() = nullptr;
    gSessionView = nullptr;
}

}  // namespace modZOLEXERequired
