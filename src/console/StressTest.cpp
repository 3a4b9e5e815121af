// Opening and releasing the stress test's extra GL01 connections.

#include "console/StressTest.h"

#include <QCoreApplication>
#include <QLabel>
#include <cmath>

#include "connection/CSocketMgr.h"
#include "connection/ConnectionObjects.h"
#include "console/Connections.h"
#include "console/frmMain.h"
#include "console/frmStress.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Handling;
using modZiveVizu::Traced;

namespace console {

void ConnectToGL01X(frmMain& window, QString& port, QString& server, bool& booConnect)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub ConnectToGL01X"),
             [&] { return Args().add("port", port).add("server", server); });
    // An entry the set does not hold ends the routine quietly.
    t.onError([](const vb::AppError& e) { return e.Number == vb::ErrSubscript ? Handling::Leave : Handling::Trap; });
    auto& set = libMain::gSocketGL01X;

    long one = 1;
    if (!t.step(10, [&] { WaitSeconds(one); }))
        return;
    if (StressCount() == 0)
        return;
    if (!t.step(20, [] { zol::Forms::Get<frmStress>(); }))
        return;

    if (!booConnect) {
        // Entries above the count stay, as the next open replaces them.
        const long n = StressLast();
        for (long i = 1; i <= n; ++i)
            if (!t.step(30, [&] { set[i].reset(); }))
                return;
        return;
    }

    long n = StressLast();
    if (!t.step(40, [&] { set.ReDim(1, std::max(n, 1L)); }))
        return;
    if (!t.step(50, [&] { window.lblCon->show(); }))
        return;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // One burst: the handshakes overlap, each completing while events run
    // later.
    n = StressLast();
    for (long i = 1; i <= n; ++i) {
        std::shared_ptr<CSocketGL01> o;
        if (!t.step(60, [&] {
                o = std::make_shared<CSocketGL01>();
                set[i] = o;
            }))
            return;
        if (!t.step(70, [&] { o->ConnectionNumber(qint32(i)); }))
            return;
        if (!t.step(80, [&] { window.lblCon->setText(QStringLiteral("Connecting #") + vb::Str(double(i))); }))
            return;
        if (!t.step(90, [&] { o->server(server); }))
            return;
        if (!t.step(100, [&] { o->port(port); }))
            return;
        DevLib::booReceivedReady = false;
        if (!t.step(110, [&] { zol::Forms::Instance<frmStress>().ConnectRequest(i); }))
            return;
        if (!t.step(120, [&] { o->ConnectTimeStart(zol::TheClock().Timer() * 1000.0); }))
            return;
        if (!t.step(130, [&] { o->ReceivedReady(false); }))
            return;
        if (!t.step(140, [&] {
                window.AddResultMessage(QStringLiteral("ConnectGL01Xxx idx>") + QString::number(i) +
                                        QStringLiteral("< start time>") +
                                        vb::Format(o->ConnectTimeStart() / 1000.0, QStringLiteral("000000.0000")));
            }))
            return;
        // After an open that failed the rest of the burst would only meet
        // the same refusal, and the trap ends the program on a repeat.
        if (!OpenConnection(t, 150, *o))
            return;
    }
    if (!t.step(160, [] { zol::Forms::Get<frmStress>().Show(); }))
        return;
    t.step(170, [&] { window.lblCon->hide(); });
}

void SendTestToGLConnects()
{
    const long n = StressLast();
    for (long i = 1; i <= n; ++i) {
        CSocketGL01& o = *[&] {
            CSocketGL01* c = libMain::gSocketGL01X[i].get();
            if (!c)
                vb::Raise(vb::ErrObjectNotSet);
            return c;
        }();
        SendStressCommand(o, QStringLiteral("Y"), QStringLiteral("the info"));
    }
}

}  // namespace console
