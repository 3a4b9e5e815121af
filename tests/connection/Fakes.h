#pragma once
// A recording console and a session with fixed values, for the tests of
// the connection classes.

#include <QMap>
#include <QStringList>
#include <functional>
#include <ostream>

#include "connection/ConsoleLink.h"
#include "connection/SessionLink.h"
#include "platform/AppError.h"
#include "platform/ZOLSocketManager.h"

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace conntest {

class FakeConsole : public connection::ConsoleLink {
public:
    void AddResultMessage(const QString& newmessage) override
    {
        results.append(newmessage);
        if (onResult)
            onResult(newmessage);
    }
    QString ServerCommand(int index) override { return fields.value(index); }
    QString GLConnects() override
    {
        if (glConnectsFails)
            vb::Raise(vb::ErrInvalidPropertyValue);
        return glConnects;
    }
    bool opt06UntilDone() override { return untilDone; }
    int zcbShow06() override { return show06; }
    void AppendRawResult(const QString& record) override { raw += QStringLiteral("\r\n") + record; }
    void InsertRawResultAtCaret(const QString& text) override { raw += text; }
    void SetSaveRawDataEnabled(bool enabled) override { saveRawEnabled = enabled; }
    void ConnectSucceed(long idx) override
    {
        stressCalls.append(QStringLiteral("ConnectSucceed %1").arg(idx));
        if (onStress)
            onStress();
        ConsoleLink::ConnectSucceed(idx);
    }
    void RequestProcessed(long idx) override
    {
        stressCalls.append(QStringLiteral("RequestProcessed %1").arg(idx));
        ConsoleLink::RequestProcessed(idx);
    }

    QStringList results;
    QMap<int, QString> fields;
    QString glConnects = QStringLiteral("0");
    bool glConnectsFails = false;
    bool untilDone = false;
    int show06 = 0;
    QString raw = QStringLiteral(" ");  // the console sets one blank before each command
    bool saveRawEnabled = false;
    QStringList stressCalls;
    std::function<void(const QString&)> onResult;
    std::function<void()> onStress;
};

// The session's values, and a client information record that shows what it
// was built from: the given text in 100 characters, then the task fields as
// the socket manager held them, blank-filled to 500.
class FakeSession : public connection::SessionLink {
public:
    QString strSessionID() override { return sid; }
    QString strKeyString1() override { return key1; }
    QString strKeyString2() override { return key2; }
    QString strBeginSentinel() override { return begin; }
    QString strEndSentinel() override { return end; }
    QString BuildClientInfo(const QString& text, zol::ZOLSocketManager& m, const QString& description) override
    {
        builtFrom = text;
        builtWith = description;
        return (text.leftJustified(100, QLatin1Char(' '), true) + m.Task_App() + m.Task_Module() + m.Task_Task())
            .leftJustified(500, QLatin1Char(' '), true);
    }

    QString sid = QStringLiteral("SESSION0001");
    QString key1 = QStringLiteral("key-one");
    QString key2 = QStringLiteral("key-two");
    QString begin = QStringLiteral("<<B>>");
    QString end = QStringLiteral("<<E>>");
    QString builtFrom;
    QString builtWith;
};

}  // namespace conntest
