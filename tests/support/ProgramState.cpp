#include "support/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "platform/os/Seams.h"
#include "runtime/ProgramState.h"
#include "support/SeamFakes.h"
#include "support/TestEnv.h"
#include "support/ZiveVizuFakes.h"

namespace zoltest {

namespace {

// Any window nobody owns, after the registry's own.
const zol::ProgramState::Registrar looseWindowsReset{
    zol::ProgramState::Stage::LooseWindows, [] {
        // Deleting one window can delete others on the list (a window that owns
        // another as a plain object child), so each is looked at again.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.append(w);
        for (const QPointer<QWidget>& w : windows)
            if (w && !w->parentWidget())
                delete w.data();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }};

void resetProgramState()
{
    // Whatever the reset sets off must not end the process: a recorder of
    // the test that installed the hook is gone by now.
    zol::endProgramSeam.set([](int code) { throw zol::ProgramEnded(code); });
    // Each piece of program-wide state registered its own reset beside it.
    zol::ProgramState::ResetAll();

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
