// The session server's configuration: a bad file names its fault.

#include <QJsonDocument>
#include <gtest/gtest.h>

#include "hub/HubConfig.h"

using namespace zol::hub;

TEST(HubConfigTest, BadConfigurationsNameTheirFault)
{
    struct Case {
        const char* json;
        const char* says;
    };
    const Case cases[] = {
        {R"({})", "\"sessions\""},
        {R"({"sessions":[{"lngHUBInstanceID":1}]})", "strSessionID"},
        {R"({"sessions":[{"strSessionID":"12345678901234567890123456789012345","lngHUBInstanceID":1}]})", "1 to 34"},
        {R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":101}]})", "1 to 100"},
        {R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":1},{"strSessionID":"A","lngHUBInstanceID":2}]})",
         "identifier"},
        {R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":1,"booCanLog":"yes"}]})", "booCanLog"},
        {R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":1}],"servers":[{"app":"X","module":"Y","address":"h","port":0}]})",
         "port"},
        {R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":1}],"masterFiles":{"F":[1]}})", "master file F"},
    };
    for (const Case& c : cases) {
        try {
            HubConfig::Parse(QJsonDocument::fromJson(c.json).object());
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ConfigError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(c.says))) << e.text().toStdString();
        }
    }
    const HubConfig ok = HubConfig::Parse(
        QJsonDocument::fromJson(R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":3,"strTypo":"x"}]})").object());
    EXPECT_EQ(ok.warnings.size(), 1);
    EXPECT_EQ(ok.sessions.first().values.value(QStringLiteral("strSessionID")).toString(), QStringLiteral("A").leftJustified(34));
}
