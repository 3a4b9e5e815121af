// Connect and disconnect: the console window's connect button and F12, and
// the extra SY01 connections.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <exception>

#include "connection/CSocketMgr.h"
#include "connection/CSocketPlain.h"
#include "connection/CSocketVariants.h"
#include "connection/ConnectionObjects.h"
#include "console/Connections.h"
#include "console/ConsoleWork.h"
#include "console/ModuleTable.h"
#include "console/StressTest.h"
#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "platform/kernel/KernelApp.h"
#include "platform/controls/ZOLControls.h"
#include "session/ZOLClass.h"
#include "settings/MFProxy.h"
#include "shell/DevLib.h"
#include "session/SessionRequests.h"
#include "shell/StatusBarMessage.h"
#include "shell/frmStatus.h"
#include "shell/ShellLinks.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::Traced;

namespace console {

namespace {

const QString kForm = QStringLiteral("frmMain");

using libMain::statusLine;

using libMain::session;

using libMain::settings;

CSocketMgr& connectionOf(const ModuleFacts& work)
{
    CSocketMgr* o = work.object().get();
    if (!o)
        vb::Raise(vb::ErrObjectNotSet);
    return *o;
}

// Closes the module's connection through its own socket manager.
void closeConnection(const ModuleFacts& work)
{
    CSocketMgr& o = connectionOf(work);
    zol::ZOLSocketManager* sockets = o.SocketMgr();
    if (!sockets)
        vb::Raise(vb::ErrObjectNotSet);
    sockets->CloseConnection(QString::number(o.Handle()));
}

// The connect saves these settings of the module, in this order; the first
// write clears what the module held before.
constexpr const char* kSavedOrder[] = {"App", "Mod", "Task", "DB", "CMD", "OPT",
                                       "STAT", "MESS", "REC", "RCSZ", "NMRC", "LNOT"};

const CommandSetting& settingOf(const char* suffix)
{
    for (const CommandSetting& s : CommandSettings())
        if (qstrcmp(s.suffix, suffix) == 0)
            return s;
    vb::Raise(vb::ErrSubscript);
}

// One click at a time: a click that arrives (through F12) while an earlier
// one still waits is ignored.
bool gCommand1Running = false;

}  // namespace

// ---- Extra SY01 connections ------------------------------------------------------------

void ConnectToSY01X(frmMain& window, QString& port, QString& server, bool& booConnect)
{
    Traced t(kForm, QStringLiteral("Sub ConnectToSY01X"),
             [&] { return Args().add("port", port).add("server", server); });
    // An entry the set does not hold ends the routine quietly.
    t.onError([](const vb::AppError& e) { return e.Number == vb::ErrSubscript ? Handling::Leave : Handling::Trap; });
    auto& set = libMain::gSocketSY01X;

    if (!booConnect) {
        // Every connection the set holds goes, whatever the list shows now:
        // one left behind would stay open, unseen, until the next open.
        t.step(10, [&] { set.Erase(); });
        return;
    }
    long n = 0;
    if (!t.step(20, [&] { n = window.GLConnectsCount(); }) || n <= 0)
        return;
    if (!t.step(30, [&] { set.ReDim(1, n); }))
        return;
    if (!t.step(40, [&] { window.lblCon->show(); }))
        return;
    if (!t.step(50, [&] { n = window.GLConnectsCount(); }))
        return;
    for (long i = 1; i <= n; ++i) {
        std::shared_ptr<CSocketSY01> o;
        if (!t.step(60, [&] {
                o = std::make_shared<CSocketSY01>();
                set[i] = o;
            }))
            return;
        if (!t.step(70, [&] { window.lblCon->setText(QStringLiteral("Connecting # ") + QString::number(i)); }))
            return;
        QCoreApplication::processEvents();
        if (!t.step(80, [&] { o->server(server); }))
            return;
        if (!t.step(90, [&] { o->port(port); }))
            return;
        DevLib::booReceivedReady = false;
        if (!OpenConnection(t, 100, *o))
            return;
        if (!t.step(110, [] { WaitForHandshake(); }))
            return;
    }
    t.step(120, [&] { window.lblCon->hide(); });
}

// ---- Connect and disconnect --------------------------------------------------------------

void Command1_Click(frmMain& window)
{
    if (gCommand1Running)
        return;
    gCommand1Running = true;
    struct Running {
        ~Running() { gCommand1Running = false; }
    } running;

    Traced t(kForm, QStringLiteral("Sub Command1_Click"), [] { return Args(); });
    // The disconnect of some modules leaves quietly, without the trap, on an
    // error after its close.
    bool quiet = false;
    t.onError([&](const vb::AppError&) { return quiet ? Handling::Leave : Handling::Trap; });

    // However the click ends, short of the end of the program, the user can
    // go on: both buttons come back as the common end leaves them.
    QPointer<frmMain> w(&window);
    struct EnableAgain {
        QPointer<frmMain>& w;
        const int exceptions = std::uncaught_exceptions();
        ~EnableAgain()
        {
            if (std::uncaught_exceptions() > exceptions || !w)
                return;
            w->Command1->setEnabled(true);
            w->btnExecute->setEnabled(libMain::booCanExecute);
        }
    } enableAgain{w};

    if (!t.step(10, [&] {
            window.Command1->setEnabled(false);
            window.btnExecute->setEnabled(false);
        }))
        return;
    QCoreApplication::processEvents();

    const ModuleFacts* module = nullptr;
    if (!t.step(20, [&] { module = FindModuleByListCode(window.zdlServer->ItemCode(window.zdlServer->SelectedIndex())); }))
        return;

    if (module) {
        const ModuleFacts& work = *module;
        QString& port = libMain::gstrPort;
        QString& server = libMain::gstrServer;
        const QString app = QString::fromLatin1(module->lookupApp);
        const QString mod = QString::fromLatin1(module->lookupModule);
        const auto line = [](int stepLine, Traced& tr, const char* text, bool withAddress) {
            if (!text)
                return true;
            return tr.step(stepLine, [&] {
                QString s = QString::fromLatin1(text);
                if (withAddress)
                    s += libMain::gstrPort + QStringLiteral("<server>") + libMain::gstrServer;
                statusLine(s);
            });
        };

        if (!module->Connected()) {
            // ---- Connect ----
            if (work.securityFirst && !t.step(100, [&] {
                    QString a = app, m = mod, year = QStringLiteral("  ");
                    modZOLEXERequired::SecurityRequestForModule(a, m, year);
                }))
                return;
            if (!t.step(110, [&] {
                    port = QString::fromLatin1(module->defaultPort);
                    const auto& commandLine = zol::KernelApp().CommandLine;
                    if (work.portFromCommandLine && commandLine.Exists(QStringLiteral("Port")))
                        port = commandLine.Value(QStringLiteral("Port"));
                }))
                return;
            if (!t.step(120, [&] { port = session().GetServerPortFromModuleName(app, mod, port); }))
                return;
            if (!t.step(130, [&] {
                    server = work.addressLookup ? session().GetServerIPFromModuleName(app, mod, session().strServer())
                                                : session().strServer();
                }))
                return;
            if (!line(140, t, work.lineBeforeFirst, true))
                return;
            // An open that failed has been reported by its own trap. The
            // second open and the extra connections would meet the same
            // refusal (or the same missing address), and the trap ends the
            // program on a repeat: the connect goes on to what it saves.
            bool opened = false;
            if (!t.step(150, [&] { opened = ConnectTo(work, port, server); }))
                return;
            if (!line(160, t, work.lineAfterFirst, false))
                return;

            if (opened && work.connectTwice && frmMain::CheckValue(window.cbConnectTwice) == 1) {
                if (!line(170, t, work.lineStartSecond, false))
                    return;
                if (!t.step(180, [&] { closeConnection(work); }))
                    return;
                long one = 1;
                if (work.pauseBeforeRelease) {
                    if (!t.step(190, [&] { WaitSeconds(one); }) || !t.step(200, [&] { work.release(); }))
                        return;
                } else {
                    if (!t.step(200, [&] { work.release(); }) || !t.step(190, [&] { WaitSeconds(one); }))
                        return;
                }
                // Only the second handshake may show the module connected.
                SetConnected(module->id, false);
                libMain::booCanExecute = false;
                if (!t.step(210, [&] { opened = ConnectTo(work, port, server); }))
                    return;
            }

            // The extra connections: GL01's for the stress test, SY01's.
            if (opened && work.Module() == QLatin1String("GL01")) {
                bool open = true;
                if (!t.step(220, [&] { ConnectToGL01X(window, port, server, open); }))
                    return;
            }
            if (opened && work.Module() == QLatin1String("SY01")) {
                bool open = true;
                if (!t.step(220, [&] { ConnectToSY01X(window, port, server, open); }))
                    return;
            }

            const auto field = [&](int i) { return window.ztbServerCommands[i]->Text(); };
            bool first = true;
            for (const char* suffix : kSavedOrder) {
                if (!t.step(230, [&] {
                        const CommandSetting& s = settingOf(suffix);
                        const QString value =
                            s.field == CommandSetting::MessageBox ? window.rtbMessage->text() : field(s.field);
                        settings().AddSettingsUpdate(kGeneralSection, s.Key(*module), value, s.Description(*module),
                                                     first);
                    }))
                    return;
                first = false;
            }

            // What the window shows follows the handshake: a connect whose
            // handshake did not complete is not shown as connected.
            const bool connected = module->Connected();
            if (!t.step(240, [&] {
                    modZOLEXERequired::SetStatusBarMessage(
                        *window.sbrMain, connected ? module->Module() + QStringLiteral(" connected")
                                                   : module->NotConnectedText());
                }))
                return;
            if (!t.step(250, [&] {
                    window.Command1->setText(connected ? QStringLiteral("Disconnect from Server")
                                                       : QStringLiteral("Connect to Server"));
                }))
                return;
        } else {
            // ---- Disconnect ----
            if (work.Module() == QLatin1String("GL01")) {
                bool release = false;
                if (!t.step(300, [&] { ConnectToGL01X(window, port, server, release); }))
                    return;
            }
            if (work.Module() == QLatin1String("SY01")) {
                bool release = false;
                if (!t.step(300, [&] { ConnectToSY01X(window, port, server, release); }))
                    return;
            }
            if (work.quietDisconnect) {
                modZiveVizu::ignoring([&] { closeConnection(work); });
                quiet = true;
            } else if (!t.step(310, [&] { closeConnection(work); })) {
                return;
            }
            long one = 1;
            if (!t.step(320, [&] { WaitSeconds(one); }))
                return;
            if (!t.step(330, [&] {
                    modZOLEXERequired::SetStatusBarMessage(*window.sbrMain,
                                                           module->Module() + QStringLiteral(" disconnected"));
                }))
                return;
            if (!t.step(340, [&] { window.Command1->setText(QStringLiteral("Connect to Server")); }))
                return;
            SetConnected(module->id, false);
            libMain::booCanExecute = false;
            if (!t.step(350, [&] { work.release(); }))
                return;
        }
    }

    // ---- Common end ----
    if (!t.step(400, [] { settings().UpdateSettings(); }))
        return;
    if (!t.step(410, [] { modZOLEXERequired::RequestSettings(); }))
        return;
    if (!t.step(420, [&] {
            window.Command1->setEnabled(true);
            window.btnExecute->setEnabled(libMain::booCanExecute);
        }))
        return;
    QCoreApplication::processEvents();
}

void ResetForTests()
{
    workSeam.set(nullptr);
    gCommand1Running = false;
}

}  // namespace console
