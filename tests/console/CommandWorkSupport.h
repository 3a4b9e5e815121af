#pragma once
// A socket manager that plays a server's handshake by itself, for the tests
// of the console's connect and execute steps, and the readers of what the
// program showed.

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <ostream>

#include "platform/FakeSocketManager.h"
#include "platform/Forms.h"
#include "platform/Seams.h"
#include "shell/frmStatus.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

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
        std::function<void(HandshakeSocketManager&, const QString& handle)> onSend;
    };
    static Script& script()
    {
        static Script s;
        return s;
    }
    static void install()
    {
        script() = {};
        zol::setSocketManagerFactory([] {
            auto* m = new HandshakeSocketManager;
            script().made.append(m);
            return zol::SocketManagerPtr(m);
        });
    }

    qint32 OpenConnection(const QString& server, const QString& port) override
    {
        const qint32 handle = FakeSocketManager::OpenConnection(server, port);
        script().openedAtMs = zol::TheClock().MonotonicMs();
        if (!script().silent) {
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
    void Release() override
    {
        script().made.removeAll(this);
        FakeSocketManager::Release();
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
