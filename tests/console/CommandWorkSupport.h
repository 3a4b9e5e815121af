#pragma once
// A socket manager that plays a server's handshake by itself, for the tests
// of the console's connect and execute steps, and the readers of what the
// program showed.

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <ostream>

#include "support/FakeSocketManager.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "shell/frmStatus.h"

namespace worktest {

inline zol::udtMessageHeader reply(const QString& cmd, const QString& opt, const QString& st)
{
    zol::udtMessageHeader h;
    h.strCmd = cmd;
    h.strOpt = opt;
    h.strStatus = st;
    return h;
}

// Every instance made while a test runs, in order. On OpenConnection it
// queues the ready reply (with `version`) and, unless silent, the connected
// reply; both arrive through the event loop as a server's would.
class HandshakeSocketManager : public zol::FakeSocketManager {
public:
    struct Script {
        bool silent = false;
        QString version = QStringLiteral("0201");
        QList<HandshakeSocketManager*> made;
        qint64 openedAtMs = -1;  // the clock when the last connection opened
        // Runs on every open; false leaves that open without a handshake.
        std::function<bool(HandshakeSocketManager&)> onOpen;
        std::function<void(HandshakeSocketManager&, const QString& handle)> onSend;
        // "open 1", "close 1", "release 1" (the instance's number from 1),
        // each with the clock in ms when it happened.
        QList<std::pair<QString, qint64>> events;
        int count = 0;
    };
    static Script& script()
    {
        static Script s;
        return s;
    }
    static void install()
    {
        script() = {};
        zol::socketManagerSeam.set([] {
            auto* m = new HandshakeSocketManager;
            m->number = ++script().count;
            script().made.append(m);
            return zol::SocketManagerPtr(m);
        });
    }

    qint32 OpenConnection(const QString& server, const QString& port) override
    {
        const qint32 handle = FakeSocketManager::OpenConnection(server, port);
        script().openedAtMs = zol::TheClock().MonotonicMs();
        event(QStringLiteral("open"));
        const bool play = !script().onOpen || script().onOpen(*this);
        if (play && !script().silent) {
            deliver(reply("01", "01", "00"),
                    script().version + QStringLiteral("ZASGL01   2.01.00       00007LOOPBACK STAND-IN "), handle);
            deliver(reply("01", "01", "01"), QStringLiteral("Connected"), handle);
        }
        return handle;
    }
    void Send_To_Server(const QString& handle) override
    {
        FakeSocketManager::Send_To_Server(handle);
        if (script().onSend)
            script().onSend(*this, handle);
    }
    void CloseConnection(const QString& handle) override
    {
        FakeSocketManager::CloseConnection(handle);
        event(QStringLiteral("close"));
    }
    void Release() override
    {
        event(QStringLiteral("release"));
        script().made.removeAll(this);
        FakeSocketManager::Release();
    }

    int number = 0;

private:
    void event(const QString& what)
    {
        script().events.append({what + QLatin1Char(' ') + QString::number(number), zol::TheClock().MonotonicMs()});
    }
};

// The status lines written so far, oldest first.
inline QStringList statusTexts()
{
    QCoreApplication::processEvents();
    const frmStatus* w = zol::Forms::IfLoaded<frmStatus>();
    if (!w)
        return {};
    QStringList out;
    for (const QString& l : w->txtStatus->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.prepend(l.mid(l.indexOf(QLatin1String("    ")) + 4));
    out.removeIf([](const QString& l) { return l.startsWith(QLatin1String("ProcessSocketMsg cmd:")); });
    return out;
}

}  // namespace worktest
