#include "support/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "connection/ConsoleLink.h"
#include "console/ConsoleWork.h"
#include "console/frmStress.h"
#include "runtime/AppInfo.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Forms.h"
#include "protocol/HubLink.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/PrintDevice.h"
#include "platform/os/Processes.h"
#include "platform/os/Random.h"
#include "platform/os/Seams.h"
#include "platform/appserver/ZOLSocketManager.h"
#include "session/ZOLClass.h"
#include "session/modMasterlistRoutines.h"
#include "settings/MFProxyLinks.h"
#include "shell/DevLib.h"
#include "shell/ScreenCapture.h"
#include "session/SessionRequests.h"
#include "shell/ShellLinks.h"
#include "shell/StatusLog.h"
#include "shell/Wait.h"
#include "shell/frmSplash.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "support/SeamFakes.h"
#include "support/TestEnv.h"
#include "support/ZiveVizuFakes.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace zoltest {

namespace {

// Runs one step of the reset; a step that fails or tries to end the
// program must not keep the others from running.
template <class F>
void step(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

void deletePendingObjects()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void resetProgramState()
{
    // Whatever the reset sets off must not end the process: a recorder of
    // the test that installed the hook is gone by now.
    zol::endProgramSeam.set([](int code) { throw zol::ProgramEnded(code); });

    // Hooks first: they may point into the test that has just ended.
    step([] { console::ResetForTests(); });
    step([] { console::ResetStressForTest(); });
    step([] { MFProxyLinks::ResetForTests(); });
    step([] { modZOLEXERequired::ResetShellLinksForTests(); });
    step([] { libMain::ResetForTests(); });
    step([] { modMasterlistRoutines::ResetForTests(); });
    step([] { modZOLEXERequired::ResetSessionRequestsForTests(); });
    step([] { connection::consoleSeam.set(nullptr); });

    // Windows of the registry, and any other window nobody owns.
    step([] { zol::Forms::ResetForTests(); });
    step([] {
        // Deleting one window can delete others on the list (a window that
        // owns another as a plain object child), so each is looked at again.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.append(w);
        for (const QPointer<QWidget>& w : windows)
            if (w && !w->parentWidget())
                delete w.data();
    });
    step(deletePendingObjects);

    step([] { modZiveVizu::ResetForTests(); });
    step([] { modZOLEXERequired::ResetForTests(); });
    step([] { modZOLEXERequired::ResetWaitForTests(); });
    step([] { modZOLEXERequired::ResetStatusLogForTests(); });
    step([] { modZOLEXERequired::ResetScreenCaptureForTests(); });
    step([] { DevLib::ResetForTests(); });
    step([] { frmSplash::ResetForTests(); });
    step([] { ZOLClass::ResetForTests(); });
    step([] { zol::App::ResetForTests(); });
    step([] { zol::ResetKernelAppForTests(); });
    step([] { zol::hub::ResetLinksForTests(); });
    step([] { vb::ResetRandomForTests(); });

    // The seams, each back to its real implementation.
    zol::dialogsSeam.set(nullptr);
    zol::clockSeam.set(nullptr);
    zol::launcherSeam.set(nullptr);
    zol::printDeviceSeam.set(nullptr);
    zol::processListerSeam.set(nullptr);
    zol::socketManagerSeam.set({});
    zol::unhandledReporterSeam.set({});
    zol::endProgramSeam.set(nullptr);

    QLocale::setDefault(QLocale::system());
    installTestDefaults();
}

// The environment as the test main left it; a test may change it.
void restoreEnvironment(const QProcessEnvironment& saved)
{
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    for (const QString& name : now.keys())
        if (!saved.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    for (const QString& name : saved.keys())
        if (now.value(name) != saved.value(name) || !now.contains(name))
            qputenv(name.toLocal8Bit().constData(), saved.value(name).toLocal8Bit());
}

}  // namespace

void useTestFolders(const QString& base)
{
    setTempRoot(base);
    const QString home = QDir(base).filePath(QStringLiteral("home"));
    const QString appdata = QDir(base).filePath(QStringLiteral("appdata"));
    const QString runtime = QDir(base).filePath(QStringLiteral("runtime"));
    for (const QString& d : {home, appdata, runtime})
        QDir().mkpath(d);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("APPDATA", appdata.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
}

namespace {

class ProgramStateReset : public ::testing::EmptyTestEventListener {
public:
    ProgramStateReset() : m_root(tempRoot()), m_environment(QProcessEnvironment::systemEnvironment()) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        useTestFolders(QDir(m_root).filePath(QStringLiteral("test%1").arg(++m_count)));
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        resetProgramState();
        restoreEnvironment(m_environment);
        setTempRoot(m_root);
    }

private:
    QString m_root;
    QProcessEnvironment m_environment;
    int m_count = 0;
};

}  // namespace

void installTestDefaults()
{
    zol::dialogsSeam.set(std::make_unique<zol::ScriptedDialogs>());
    modZiveVizu::scriptErrorDialog();
    libMain::InstallLinks();
}

void resetProgramStateAroundEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateReset);
}

}  // namespace zoltest
