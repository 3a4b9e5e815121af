#pragma once
// Helpers shared by the tests: the process's temporary root, scripted
// dialogs, the fake clock, files.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "support/SeamFakes.h"
#include "platform/os/Seams.h"

namespace zoltest {

// The temporary folder of this test process (removed when it ends).
QString tempRoot();
void setTempRoot(const QString& path);

// A new empty folder under the temporary root.
QString makeDir(const QString& relative);
// Writes a file (creating its folder); returns its path.
QString writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// A peer process started by a test dies with the test: a test killed by its
// time limit must not leave a server behind holding the runner's output.
void dieWithTest(QProcess& process);
// The same, and the program runs as a user's would under a limit on file
// size (`prlimit --fsize`): SIGXFSZ at its default, whatever this test
// process does with it, so a program that does not handle the signal dies.
void dieWithTestUnderFileSizeLimit(QProcess& process, qint64 bytes);
// The same under a limit on open files, soft and hard (`prlimit
// --nofile=N:N`), so that the program cannot raise it.
void dieWithTestUnderOpenFileLimit(QProcess& process, int files);
// Why a test that runs a stand-in out of descriptors on purpose cannot run in
// the sanitizer build, empty elsewhere: the sanitizers' runtime opens
// descriptors of its own (it checks that memory is readable through a pipe),
// and without one it reports faults that are not there.
inline const char* outOfDescriptorsUnderSanitizer()
{
#if defined(ZOL_SANITIZE)
    return "the sanitizers need descriptors of their own, which this test takes away";
#else
    return "";
#endif
}

// Makes a FIFO at path that nobody writes: a reader that opens it and waits
// for a writer would wait for good. True when it was made.
bool makeFifo(const QString& path);

// The scripted dialogs installed by the test main.
zol::ScriptedDialogs& dialogs();
// Installs a fake clock and returns it.
zol::FakeClock& fakeClock();

}  // namespace zoltest
