#pragma once
// Each test starts from the program-wide state of a fresh process, so that a
// test binary passes when run whole, in any order, as well as one test per
// process under CTest.

#include <QString>

namespace zoltest {

// What every test runs with: scripted dialogs and a scripted error dialog.
void installTestDefaults();

// Makes home, data and runtime folders under base (the runtime folder with
// mode 0700), points the environment at them and makes base the temporary
// root of the test.
void useTestFolders(const QString& base);

// Registers the listener that gives each test fresh home, data and runtime
// folders and the process's environment, and after each test puts every
// module's program-wide state back as at start.
void resetProgramStateAroundEachTest();

}  // namespace zoltest
