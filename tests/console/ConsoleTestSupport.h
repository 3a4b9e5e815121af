#pragma once
// The console window against the in-process session server: a registered
// session, the settings proxy, and the settings answer calling the
// console's finishing step as start-up does. Dialogs and the error trap are
// scripted, the end of the program is recorded.

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/ZiveVizuFakes.h"
#include "console/ConsoleWork.h"
#include "console/ResultsBox.h"
#include "protocol/HubProtocol.h"
#include "console/frmMain.h"
#include "runtime/AppInfo.h"
#include "support/FakeHub.h"
#include "platform/controls/Forms.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/Seams.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/ZOLControls.h"
#include "platform/controls/ZOLProgressMeter.h"
#include "session/ZOLClass.h"
#include "settings/MFProxy.h"
#include "settings/MFProxyLinks.h"
#include "shell/frmSplash.h"
#include "app/Startup.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "support/Session.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

namespace consoletest {

inline const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");
inline const QString kCrLf = QStringLiteral("\r\n");

// What the splash showed at one moment.
struct SplashState {
    QString title;
    QString caption;
    int percent = 0;
    bool visible = false;
    bool operator==(const SplashState&) const = default;
};

// Every settings write the session server received: "SECTION KEY=value
// (desc)" with "!" for the clear-previous flag.
inline QStringList writes(const zol::hub::FakeHubLink& hub)
{
    QStringList w;
    for (const QJsonObject& c : hub.Calls) {
        if (c.value(QStringLiteral("member")).toString() != QStringLiteral("AddSettingsUpdate"))
            continue;
        const QVariantList args = zol::hub::DecodeArgs(c.value(QStringLiteral("args")));
        const auto e = args.value(0).value<DEDaru::udtSettingsEntry>();
        w << QStringLiteral("%1 %2=%3 (%4)%5")
                 .arg(e.Section, e.Key, e.Value, e.Desc, args.value(1).toBool() ? QStringLiteral("!") : QString());
    }
    return w;
}

inline int callsOf(const zol::hub::FakeHubLink& hub, const QString& member)
{
    int n = 0;
    for (const QJsonObject& c : hub.Calls)
        n += c.value(QStringLiteral("member")).toString() == member;
    return n;
}

inline SplashState splashNow()
{
    frmSplash* s = zol::Forms::IfLoaded<frmSplash>();
    if (!s)
        return {};
    return {s->Caption(), s->lblCaption->text(), s->ZOLProgressMeter1->Value(), s->Visible()};
}

// A key press and release as the window system delivers them: to the
// control that has the focus in the window.
inline void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(target, key, mods);
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zol::App::SetPath(zoltest::makeDir(QStringLiteral("program")));
        reports = &modZiveVizu::scriptErrorReports();
        end.install();
        hub = zol::hub::FakeHubLink::Install(hubConfig());
        ASSERT_TRUE(zoltest::openSession(kSid));
        libMain::gMF = std::make_shared<MFProxy>();
        MFProxyLinks::doneGettingSettingsSeam.set([] { zol::Forms::Instance<frmMain>().FinishSetup(); });
    }
    // The session server's configuration for the test.
    virtual QJsonObject hubConfig() const { return zol::hub::DemoConfig(); }

    void TearDown() override
    {
        // Both hold Qt objects, which must go before the application does.
        libMain::gMF.reset();
        libMain::gSessionClient.reset();
    }

    // Stores settings entries of the console's user in the session server.
    void store(const QList<std::pair<QString, QString>>& generalEntries,
               const QList<std::pair<QString, QString>>& messageEntries = {})
    {
        MFProxy& mf = *libMain::gMF;
        mf.SetStrSettingsUserID(QStringLiteral("USER01"));
        mf.SetStrSettingsAppID(QStringLiteral("VIVO"));
        mf.SetStrSettingsModID(QStringLiteral("GENERAL"));
        for (const auto& [key, value] : generalEntries)
            mf.AddSettingsUpdate(QStringLiteral("GENERAL"), key, value, key, false);
        for (const auto& [key, value] : messageEntries)
            mf.AddSettingsUpdate(QStringLiteral("MESSAGES"), key, value, key, false);
        mf.UpdateSettings();
        zoltest::settle(20);
    }

    // Asks for the settings as start-up does and waits until the answer has
    // run the finishing step.
    frmMain& start()
    {
        const int before = finishes;
        watchFinishes();
        libMain::GetSettings();
        EXPECT_TRUE(zoltest::waitUntil([&] { return finishes > before; }));
        return window();
    }

    // The settings proxy's copy holds the stored entries (as after a settings
    // answer), without running the finishing step.
    void receiveSettings()
    {
        bool done = false;
        MFProxyLinks::doneGettingSettingsSeam.set([&done] { done = true; });
        libMain::GetSettings();
        EXPECT_TRUE(zoltest::waitUntil([&] { return done; }));
        MFProxyLinks::doneGettingSettingsSeam.set([] { zol::Forms::Instance<frmMain>().FinishSetup(); });
    }

    static frmMain& window() { return zol::Forms::Instance<frmMain>(); }
    static QString field(int i) { return window().ztbServerCommands[i]->Text(); }
    static QString results() { return window().rtbServerResponse->Text(); }

    void watchFinishes()
    {
        MFProxyLinks::doneGettingSettingsSeam.set([this] {
            zol::Forms::Instance<frmMain>().FinishSetup();
            ++finishes;
        });
    }

    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    zol::EndRecorder end;
    std::shared_ptr<zol::hub::FakeHubLink> hub;
    int finishes = 0;
};

}  // namespace consoletest
