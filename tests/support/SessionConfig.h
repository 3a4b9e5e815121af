#pragma once
// Session configurations the tests and benchmarks share.

#include <QJsonArray>
#include <QJsonObject>

#include "hub/HubConfig.h"

namespace zoltest {

// The demo session with fixed keys and sentinels, so that the application
// server stand-in knows them without the session server's state file.
inline QJsonObject fixedKeySessionConfig()
{
    QJsonObject config = zol::hub::DemoConfig();
    QJsonArray sessions = config[QStringLiteral("sessions")].toArray();
    QJsonObject s = sessions[0].toObject();
    s[QStringLiteral("strKeyString1")] = QStringLiteral("key-one");
    s[QStringLiteral("strKeyString2")] = QStringLiteral("key-two");
    s[QStringLiteral("strBeginSentinel")] = QStringLiteral("<<B>>");
    s[QStringLiteral("strEndSentinel")] = QStringLiteral("<<E>>");
    sessions[0] = s;
    config[QStringLiteral("sessions")] = sessions;
    return config;
}

}  // namespace zoltest
