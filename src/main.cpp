#include <QApplication>

#include "platform/AppInfo.h"
#include "platform/EntryGuard.h"
#include "platform/Forms.h"
#include "platform/ResourceLimits.h"
#include "platform/Termination.h"
#include "shell/libMain.h"

// The console window is built in its own part of the program; start-up
// reaches its finishing step through libMain::gFinishSetup.
#if __has_include("console/frmMain.h")
#include "console/frmMain.h"
#define ZOL_HAVE_CONSOLE 1
#endif

int main(int argc, char* argv[])
{
    zol::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    // The program lives on loaded windows that are mostly hidden (the status
    // window, later the About box); only CloseDown ends it.
    app.setQuitOnLastWindowClosed(false);
    zol::App::InitFromArguments(app.arguments());
    zol::InstallTerminationHandler();
#ifdef ZOL_HAVE_CONSOLE
    libMain::gFinishSetup = [] { zol::Forms::Instance<frmMain>().FinishSetup(); };
#endif
    zol::Guarded([] { libMain::Main(); });
    app.exec();
    // The event loop ends only when a termination left no window loaded:
    // close the session link as every other way out does.
    zol::Guarded([] { libMain::CloseDown(); });
    return 0;
}
