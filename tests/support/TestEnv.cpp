/*
 * Keeps the process's temporary root in one function-local string, builds files and folders under
 * it, and gives QProcess child modifiers that run in the child before exec: each sets
 * PR_SET_PDEATHSIG so that the child gets SIGKILL when its parent dies, and some also set a
 * resource limit. dialogs and fakeClock install a scripted or fake seam on their first call and
 * return that same one afterwards.
 */
#include "support/SeamFakes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zoltest {

namespace {
QString& rootSlot()
{
    // Empty until setTempRoot runs; built on the first call.
    static QString r;
    return r;
}
}  // namespace

QString tempRoot() { return rootSlot(); }
void setTempRoot(const QString& path) { rootSlot() = path; }

QString makeDir(const QString& relative)
{
    const QString p = QDir(tempRoot()).filePath(relative);
    QDir().mkpath(p);
    return p;
}

QString writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be opened is left unwritten; the path is returned either way.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contents);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void dieWithTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void dieWithTestUnderFileSizeLimit(QProcess& process, qint64 bytes)
{
    process.setChildProcessModifier([bytes] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // An ignored signal stays ignored across exec, so the default is restored here.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit drops; the hard limit keeps the value read back.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

void dieWithTestUnderOpenFileLimit(QProcess& process, int files)
{
    process.setChildProcessModifier([files] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit limit{rlim_t(files), rlim_t(files)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

zol::ScriptedDialogs& dialogs()
{
    auto* d = dynamic_cast<zol::ScriptedDialogs*>(&zol::dialogs());
    if (!d) {
        // Replaces whatever seam was installed; later calls find this one and install nothing.
        zol::dialogsSeam.set(std::make_unique<zol::ScriptedDialogs>());
        d = dynamic_cast<zol::ScriptedDialogs*>(&zol::dialogs());
    }
    return *d;
}

zol::FakeClock& fakeClock()
{
    auto* c = dynamic_cast<zol::FakeClock*>(&zol::TheClock());
    if (!c) {
        zol::clockSeam.set(std::make_unique<zol::FakeClock>());
        c = dynamic_cast<zol::FakeClock*>(&zol::TheClock());
    }
    return *c;
}

}  // namespace zoltest
