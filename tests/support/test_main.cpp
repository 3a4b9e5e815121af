// One Qt application object per test process, with a fresh temporary home,
// data and runtime folder, so that no test touches the real home. Dialogs
// are scripted by default: an unexpected box answers its first button, an
// unexpected error dialog Continue.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/Seams.h"
#include "platform/Fonts.h"
#include "support/TestEnv.h"
#include "zivevizu/frmZIVEVIZU.h"

int main(int argc, char** argv)
{
    // Listing the tests runs this without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    zoltest::setTempRoot(root.path());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString appdata = root.filePath(QStringLiteral("appdata"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    for (const QString& d : {home, appdata, runtime})
        QDir().mkpath(d);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("APPDATA", appdata.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("ZOL_ROOT");

    QApplication app(argc, argv);
    zol::InstallFonts();  // the windows are laid out as in the program
    zol::setDialogs(std::make_unique<zol::ScriptedDialogs>());
    modZiveVizu::scriptErrorDialog();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
