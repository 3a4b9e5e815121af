// One Qt application object per test process, and for every test fresh
// temporary home, data and runtime folders (no test touches the real home)
// and the program-wide state of a fresh process. Dialogs are scripted by
// default: an unexpected box answers its first button, an unexpected error
// dialog Continue.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ZiveVizuFakes.h"
#include "support/SeamFakes.h"
#include "app/Startup.h"
#include "platform/os/Seams.h"
#include "support/ProgramState.h"
#include "platform/controls/Fonts.h"
#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    // Listing the tests runs this without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    zoltest::useTestFolders(root.path());
    qunsetenv("ZOL_ROOT");

    QApplication app(argc, argv);
    zol::InstallFonts();  // the windows are laid out as in the program
    zoltest::installTestDefaults();

    ::testing::InitGoogleTest(&argc, argv);
    zoltest::resetProgramStateAroundEachTest();
    return RUN_ALL_TESTS();
}
