#include <QApplication>
#include <QLabel>

#include "platform/AppInfo.h"
#include "platform/EntryGuard.h"
#include "platform/ResourceLimits.h"
#include "platform/Termination.h"
#include "shell/modZOLEXERequired.h"

int main(int argc, char* argv[])
{
    zol::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    zol::App::InitFromArguments(app.arguments());
    zol::InstallTerminationHandler();
    return zol::RunGuarded([&] {
        modZOLEXERequired::InitRequired(-1, -1);
        // Until start-up against the session server is in place, the program
        // shows where it runs and ends when this window closes.
        QLabel info;
        info.setWindowTitle(zol::App::Title());
        info.setMargin(16);
        info.setText(QStringLiteral("%1 %2\n\nUser data folder: %3\nInstall folder: %4\nCommand line: %5")
                         .arg(zol::App::EXEName(), zol::App::VersionText(), modZOLEXERequired::gUserDataRoot,
                              modZOLEXERequired::gInstallRoot, zol::App::Command()));
        info.show();
        return app.exec();
    });
}
