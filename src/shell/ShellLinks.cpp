/*
 * Passes close-down, settings requests and support-file writes to the routine installed in the
 * matching seam, with a local close-down when none is installed; tests clear all four seams.
 */
#include "shell/ShellLinks.h"

#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "runtime/AppError.h"
#include "shell/modZOLEXERequired.h"

namespace modZOLEXERequired {

void RequestCloseDown()
{
    if (const auto& r = closeDownSeam.get()) {
        r();
        return;
    }
    // Set before the unload, so it is already true while the forms unload.
    gClosingDown = true;
    try {
        zol::Forms::UnloadAll(zol::vbFormCode, true);
    } catch (const vb::AppError&) {
        // Ending matters more than an unload step that failed.
    }
    zol::EndProgram(0);
}

void RequestSettings()
{
    if (const auto& r = settingsRequestSeam.get())
        r();
}

void WriteSupportInfo(const QString& path)
{
    if (const auto& w = supportInfoSeam.get())
        w(path);
}

void ResetShellLinksForTests()
{
    closeDownSeam.set(nullptr);
    settingsRequestSeam.set(nullptr);
    supportInfoSeam.set(nullptr);
    sessionViewSeam.set(nullptr);
}

}  // namespace modZOLEXERequired
