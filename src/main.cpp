#include <QApplication>

#include "platform/AppInfo.h"
#include "platform/EntryGuard.h"
#include "platform/ResourceLimits.h"

int main(int argc, char* argv[])
{
    zol::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    zol::App::InitFromArguments(app.arguments());
    return zol::RunGuarded([&] {
        // Start-up is built on top of this: for now the program only proves
        // that it starts, with its environment prepared.
        return app.exec();
    });
}
