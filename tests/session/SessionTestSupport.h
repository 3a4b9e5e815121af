#pragma once
// What the session tests share: the session id of the stand-in's demo
// configuration, the recorded end of the program, the scripted trap, the
// trace log and the status log switched on, and windows to lock and find.

#include <QJsonArray>
#include <gtest/gtest.h>

#include "support/ZiveVizuFakes.h"
#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/Seams.h"
#include "session/ZOLClass.h"
#include "shell/DevLib.h"
#include "shell/StatusLog.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "support/Session.h"
#include "support/TestEnv.h"
#include "zivevizu/ZiveVizuTestSupport.h"

namespace sessiontest {

inline const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

// A plain window of the program, by name.
class TestForm : public zol::FormBase {
public:
    explicit TestForm(const QString& name) : FormBase(name) {}
};

inline TestForm& loadForm(const QString& name, bool show)
{
    auto* f = new TestForm(name);
    zol::Forms::Load(*f);
    if (show)
        f->Show();
    return *f;
}

// Runs f, which may end the program; true when it did.
template <class F>
bool ends(F&& f)
{
    try {
        f();
    } catch (const zol::ProgramEnded&) {
        return true;
    }
    return false;
}

template <class F>
long errorOf(F&& f)
{
    try {
        f();
    } catch (const vb::AppError& e) {
        return e.Number;
    }
    return 0;
}

class SessionTest : public zvtest::ZiveVizuTest {
protected:
    void SetUp() override
    {
        ZiveVizuTest::SetUp();
        writeIni(zvtest::kTraceLogOn);
        makeLogFolder();
        end.install();
        reports = &modZiveVizu::scriptErrorReports();
        modZOLEXERequired::gUserDataRoot = qEnvironmentVariable("APPDATA") + QStringLiteral("/zol");
        useCommandLine(QStringLiteral("SID=") + kSid);
    }
    void TearDown() override
    {
        libMain::gSessionClient.reset();
    }

    static void useCommandLine(const QString& text)
    {
        zol::App::SetCommand(text);
        zol::KernelApp().CommandLine.Init({}, text, 0);
    }
    // Status lines reach the status log (and the window).
    static void logStatusLines()
    {
        useCommandLine(zol::App::Command() + QStringLiteral(",ZOLLOG=Y"));
        DevLib::gDiagLevel = 9;
        DevLib::gLogLevel = 9;
    }
    static QString statusLog()
    {
        return QString::fromUtf8(zoltest::readFile(modZOLEXERequired::StatusLogFileName()));
    }

    // Creation, ZOLHUBSession and ZOLOpenHUB, as start-up calls them.
    ZOLClass& openSession()
    {
        EXPECT_TRUE(zoltest::openSession());
        return session();
    }
    static ZOLClass& session() { return *libMain::gSessionClient; }

    zol::EndRecorder end;
    modZiveVizu::ScriptedErrorReports* reports = nullptr;
};

}  // namespace sessiontest
