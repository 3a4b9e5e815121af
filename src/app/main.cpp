#include <QApplication>
#include <cstdlib>
#include <stdlib.h>

#include "runtime/AppInfo.h"
#include "platform/os/EntryGuard.h"
#include "runtime/QuickExit.h"
#include "runtime/ResourceLimits.h"
#include "platform/os/Termination.h"
#include "app/Startup.h"
#include "platform/controls/Fonts.h"

int main(int argc, char* argv[])
{
    zol::IgnoreFileSizeSignal();
    // The program itself ends only at once (CloseDown, the trap, a refused
    // session). A library that ends it through exit() instead (the X11
    // platform does when the display goes away) ends it at once as well:
    // the program-wide objects must not be torn down in no given order
    // while the application object still runs.
    on_exit([](int status, void*) { zol::QuickExit(status); }, nullptr);
    zol::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    zol::InstallFonts();
    // The program lives on loaded windows that are mostly hidden (the status
    // window, later the About box); only CloseDown ends it.
    app.setQuitOnLastWindowClosed(false);
    zol::App::InitFromArguments(app.arguments());
    zol::InstallTerminationHandler();
    zol::Guarded([] { libMain::Main(); });
    // Not run at all when a termination during the start (its error report
    // holds it until the user answers) already left no window loaded.
    zol::RunMainLoop();
    // The event loop ends only when a termination left no window loaded:
    // close the session link as every other way out does.
    zol::Guarded([] { libMain::CloseDown(); });
    return 0;
}
