// The About box's load tests and logging settings over a real GL01
// connection to the application-server stand-in, whose replies the test
// hands to Process_Diag as a holder of the log servers does.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QJsonDocument>
#include <QLocale>
#include <QTabWidget>

#include "support/ZiveVizuFakes.h"
#include "about/frmAbout.h"
#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "connection/Fakes.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ZOLControls.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "support/AppServerProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"
#include "zivevizu/modZiveVizu.h"

namespace {

class AboutEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The end recorder is checked in TearDown, where any call makes the test fail.
        end.install();  // an end of the program fails the test instead of passing it
        reports = &modZiveVizu::scriptErrorReports();
        // Any error that reaches the unhandled reporter fails the test, with its number,
        // description and source.
        zol::unhandledReporterSeam.set([](const vb::AppError& e) {
            ADD_FAILURE() << "unhandled error " << e.Number << " " << e.Description.toStdString() << " "
                          << e.Source.toStdString();
        });
        modZOLEXERequired::DisabledForms().ReDim(0, 0);
        connection::consoleSeam.set(std::make_unique<conntest::FakeConsole>());
        // A fake console and an open session on a fake hub stand in for the launcher the
        // connection would otherwise use.
        hub = conntest::openSession();

        const QString root = zoltest::tempRoot();
        const QByteArray config = QJsonDocument(conntest::sessionConfig()).toJson();
        server.start({"--config", zoltest::writeFile(root + "/config.json", config), "--module", "GL01", "--port",
                      "0", "--log", root + "/zolappserver.log", "--hub-state", root + "/state.json"},
                     1);
        ASSERT_TRUE(server.ports.contains("GL01"));

        connection = std::make_shared<CSocketGL01>();
        connection->server("127.0.0.1");
        connection->port(server.ports["GL01"]);
        // The flag is cleared before connecting so the wait sees this connection's ready reply,
        // not one left by an earlier test.
        DevLib::booReceivedReady = false;
        connection->MakeConnection();
        ASSERT_TRUE(zoltest::waitUntil([] { return DevLib::booReceivedReady; }, zoltest::kHangLimitMs));
        libMain::gstrLogServers[1] = "GL01";
        // Slot 1 is where the About box looks for the connection to the first log server, GL01.
        libMain::gobjLogConnections[1] = connection;
    }
    void TearDown() override
    {
        // The connection is dropped from slot 1 before the fixture's own pointer, so nothing else
        // holds it when it is released.
        EXPECT_EQ(end.calls, 0);
        libMain::gobjLogConnections[1].reset();
        connection.reset();
        libMain::gSessionClient.reset();
    }
    frmAbout& about()
    {
        frmAbout& a = zol::Forms::Get<frmAbout>();
        // The rewiring is done once per test: repeating it would add another connection, and every
        // reply would then reach Process_Diag twice.
        if (!handed) {
            // From now on the connection's replies go to the About box
            // instead of the console's connection class, which would read
            // a reply of command 01 as part of its handshake.
            QObject::disconnect(connection->SocketMgr(), &zol::ZOLSocketManager::ProcessCmd, connection.get(),
                                nullptr);
            QObject::connect(connection->SocketMgr(), &zol::ZOLSocketManager::ProcessCmd, &a,
                             [&a](const zol::udtMessageHeader& mh, const QString& text) {
                                 zol::Guarded([&] { a.Process_Diag(mh, text); });
                             });
            handed = true;
        }
        // Both server tabs are hidden on a fresh load, so they are shown on each call.
        a.SSTab1->setTabVisible(3, true);
        a.SSTab1->setTabVisible(4, true);
        return a;
    }

    zoltest::AppServerProcess server;
    std::shared_ptr<zol::hub::FakeHubLink> hub;
    std::shared_ptr<CSocketGL01> connection;
    bool handed = false;
    modZiveVizu::ScriptedErrorReports* reports = nullptr;
    zol::EndRecorder end;
};

}  // namespace

TEST_F(AboutEndToEnd, SendAndReceiveCustomShowTheStandInsCounts)
{
    frmAbout& a = about();
    a.SSTab1->setCurrentIndex(4);
    ASSERT_EQ(a.ztbDiag[0]->Text(), "125");
    ASSERT_EQ(a.ztbDiag[1]->Text(), "8000");
    a.cmdDiag_Click(0);
    EXPECT_TRUE(a.lblResult[0]->text().startsWith("Done Send Custom.  Transactions Sent: 125  bytes: 1,000,000  "))
        << a.lblResult[0]->text().toStdString();
    a.cmdDiag_Click(3);
    EXPECT_TRUE(
        a.lblResult[3]->text().startsWith("Done Receive Custom.  Transactions Received: 125  bytes: 1,000,000  "))
        << a.lblResult[3]->text().toStdString();
    EXPECT_TRUE(a.Enabled());
    // Any error the form trapped during the run fails the test.
    for (const auto& r : reports->shown)
        ADD_FAILURE() << "trapped: " << r.Number << " " << r.Description.toStdString() << " " << r.Procedure.toStdString();
}

TEST_F(AboutEndToEnd, ALoggingSettingsRoundTripChangesWhatTheStandInSendsBack)
{
    frmAbout& a = about();
    a.SSTab1->setCurrentIndex(3);
    // The stand-in's settings: DEBUG level 1 with the Database location.
    EXPECT_TRUE(a.chkLog[10]->isChecked());
    EXPECT_TRUE(a.chkLoc[3]->isChecked());
    EXPECT_FALSE(a.chkLog[0]->isChecked());
    const QString before = libMain::gstrLogSettings[1];

    a.chkLog[0]->setChecked(true);
    a.chkLog[10]->setChecked(false);
    // Changing the boxes enables Set Logging; the click then sends option 02 with the new
    // settings.
    ASSERT_TRUE(a.cmdSetLogging->isEnabled());
    a.cmdSetLogging_Click();

    libMain::gstrLogSettings[1].clear();
    a.SSTab1->setCurrentIndex(0);
    a.SSTab1->setCurrentIndex(3);  // asks again
    EXPECT_TRUE(a.chkLog[0]->isChecked());
    EXPECT_FALSE(a.chkLog[10]->isChecked());
    EXPECT_NE(libMain::gstrLogSettings[1], before);
    // The first 17 characters are the header written by the server, which the client sends back
    // unchanged.
    EXPECT_EQ(libMain::gstrLogSettings[1].left(17), before.left(17));  // the server's own part stays
}
