#pragma once
// Shows the console as start-up does once the session is open: the settings
// are asked for, and the window finishes its set-up when they are in.

#include <memory>

#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "shell/libMain.h"
#include "support/WaitUntil.h"

namespace zoltest {

// Answers whether the window finished its set-up within the limit. Settings
// asked for later go on finishing the set-up, as in the program.
inline bool showConsole(int limitMs = kHangLimitMs)
{
    libMain::gMF = std::make_shared<MFProxy>();
    int finishes = 0;
    MFProxyLinks::doneGettingSettingsSeam.set([&finishes] {
        zol::Forms::Instance<frmMain>().FinishSetup();
        ++finishes;
    });
    libMain::GetSettings();
    const bool shown = waitUntil([&] { return finishes > 0; }, limitMs);
    MFProxyLinks::doneGettingSettingsSeam.set([] { zol::Forms::Instance<frmMain>().FinishSetup(); });
    return shown;
}

}  // namespace zoltest
