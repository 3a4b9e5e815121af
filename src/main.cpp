#include <QApplication>

#include "platform/AppInfo.h"
#include "platform/EntryGuard.h"
#include "platform/ResourceLimits.h"
#include "platform/Termination.h"
#include "shell/libMain.h"

int main(int argc, char* argv[])
{
    zol::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    // The program lives on loaded windows that are mostly hidden (the status
    // window, later the About box); only CloseDown ends it.
    app.setQuitOnLastWindowClosed(false);
    zol::App::InitFromArguments(app.arguments());
    zol::InstallTerminationHandler();
    zol::Guarded([] { libMain::Main(); });
    app.exec();
    // The event loop ends only when a termination left no window loaded:
    // close the session link as every other way out does.
    zol::Guarded([] { libMain::CloseDown(); });
    return 0;
}
