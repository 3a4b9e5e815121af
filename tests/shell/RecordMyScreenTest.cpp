/*
 * Tests ErrLib::RecordMyScreen with a RecordingLauncher in launcherSeam, so the launch is recorded
 * and no program runs. The fixture points the install root at a fresh folder and the user-data
 * root at APPDATA/zol. A run writes verinfo.zcap under video, leaves frmAbout loaded but hidden
 * and starts zerivizar with one argument. A failed start is the only case that shows a dialog.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/SeamFakes.h"
#include "about/frmAbout.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "shell/ErrLib.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"

namespace {

class RecordMyScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        modZOLEXERequired::gInstallRoot = zoltest::makeDir("install");
        modZOLEXERequired::gUserDataRoot = qEnvironmentVariable("APPDATA") + "/zol";
        auto l = std::make_unique<zol::RecordingLauncher>();
        // The raw pointer is kept before ownership moves into the seam, so that tests can read
        // what was started and set succeed.
        launcher = l.get();
        zol::launcherSeam.set(std::move(l));
    }
    zol::RecordingLauncher* launcher = nullptr;
};

}  // namespace

TEST_F(RecordMyScreen, WritesTheSupportFileThenStartsTheUtilityWithOneArgument)
{
    const QString video = modZOLEXERequired::gUserDataRoot + "/video";
    ASSERT_FALSE(QDir(video).exists());
    ErrLib::RecordMyScreen();

    // The support file must end with the end-of-data marker line, terminated by CR LF.
    EXPECT_TRUE(zoltest::readFile(video + "/verinfo.zcap").endsWith("------EOD------\r\n"));
    EXPECT_NE(zol::Forms::IfLoaded<frmAbout>(), nullptr);
    EXPECT_FALSE(zol::Forms::Get<frmAbout>().Visible());
    ASSERT_EQ(launcher->started.size(), 1);
    EXPECT_EQ(launcher->started[0].program, modZOLEXERequired::gInstallRoot + "/zolhub/zerivizar");
    EXPECT_EQ(launcher->started[0].arguments,
              QStringList{"cmd=capture;fileto=verinfo.zcap;filefrom=;filetopath=" + video +
                          "/;infodesc=ZOLServerTest ver:2.1.4375"});
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
}

TEST_F(RecordMyScreen, OnlyAFailedStartIsReported)
{
    // With the start failing, exactly one critical OK-only box appears.
    launcher->succeed = false;
    ErrLib::RecordMyScreen();
    ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
    const zol::DialogRecord& box = zoltest::dialogs().shown[0];
    EXPECT_EQ(box.prompt, "Unable to start Record My Screen process");
    EXPECT_EQ(box.title, "Start Record My Screen Failed");
    EXPECT_EQ(box.buttons, zol::vbCritical | zol::vbOKOnly);
}
