#pragma once
// A recording console and an open session, for the tests of the connection
// classes.

#include <QMap>
#include <QStringList>
#include <functional>
#include <ostream>

#include <QJsonArray>
#include <QJsonObject>

#include "connection/ConsoleLink.h"
#include "runtime/AppError.h"
#include "runtime/AppInfo.h"
#include "support/FakeHub.h"
#include "hub/HubConfig.h"
#include "platform/kernel/KernelApp.h"
#include "session/ZOLClass.h"
#include "shell/libMain.h"
#include "support/HubProcess.h"
#include "support/Session.h"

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
    void InsertRawResultAtCaret(const QString& text) override
    {
        raw += text;
        ++caretInserts;
    }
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
    int caretInserts = 0;  // records that went in at the caret rather than at the end
    QStringList stressCalls;
    std::function<void(const QString&)> onResult;
    std::function<void()> onStress;
};

// The session of the tests: the demo configuration of the stand-ins with
// fixed keys and sentinels, opened as start-up opens it, on the in-process
// session server.
inline const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

inline QJsonObject sessionConfig()
{
    return zoltest::fixedKeySessionConfig();
}

inline std::shared_ptr<zol::hub::FakeHubLink> openSession()
{
    auto hub = zol::hub::FakeHubLink::Install(sessionConfig());
    zoltest::openSession(kSid);
    return hub;
}

}  // namespace conntest
