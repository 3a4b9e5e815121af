// The session server's configuration: a bad file names its fault.

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "hub/HubConfig.h"
#include "hub/HubCore.h"

using namespace zol::hub;

// Each bad configuration must make Parse throw ConfigError whose text contains the case's
// fragment. A configuration that is accepted fails that case.
TEST(HubConfigTest, BadConfigurationsNameTheirFault)
{
    struct Case {
        const char* json;
        const char* says;
    };
    // The cases are: no sessions key; a session without strSessionID; a 35-character identifier
    // where 1 to 34 are allowed; instance 101 where 1 to 100 are allowed; two sessions sharing
    // identifier "A"; booCanLog given as text; a server on port 0; and a master file F listing a
    // number.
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
            // fromJson turns the raw text into its root object. Parse either returns a
            // configuration or throws.
            HubConfig::Parse(QJsonDocument::fromJson(c.json).object());
            // Reached only when Parse returned, so the fault in this case went unnoticed.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ConfigError& e) {
            // Only a fragment is checked, so the rest of the wording may change. The full text is
            // printed when the fragment is missing.
            EXPECT_TRUE(e.text().contains(QLatin1String(c.says))) << e.text().toStdString();
        }
    }
    // An unknown key such as strTypo does not stop parsing. It is reported as one warning instead.
    const HubConfig ok = HubConfig::Parse(
        QJsonDocument::fromJson(R"({"sessions":[{"strSessionID":"A","lngHUBInstanceID":3,"strTypo":"x"}]})").object());
    EXPECT_EQ(ok.warnings.size(), 1);
    // The stored identifier is padded on the right with blanks to 34 characters, the most the
    // parser allows. So "A" is stored as "A" followed by 33 blanks.
    EXPECT_EQ(ok.sessions.first().values.value(QStringLiteral("strSessionID")).toString(), QStringLiteral("A").leftJustified(34));
}

// Module names compare as the look-ups compare what the console sends:
// without regard to case or outer blanks. A server that repeats an earlier
// one's name or look-up is refused, naming both.
TEST(HubConfigTest, AServerRepeatingAnEarlierOnesNameOrLookUpIsRefusedNamingBoth)
{
    // Builds one server entry on loopback. A null name leaves the name key out, giving a server
    // without a name.
    const auto server = [](const char* name, const char* app, const char* module, int port) {
        QJsonObject o{{"app", app}, {"module", module}, {"address", "127.0.0.1"}, {"port", port}};
        if (name)
            o.insert("name", name);
        return o;
    };
    // Wraps the servers in a configuration with one valid session, so only the servers can make
    // Parse fail.
    const auto parse = [](const QJsonArray& servers) {
        return HubConfig::Parse(
            QJsonObject{{"sessions", QJsonArray{QJsonObject{{"strSessionID", "A"}, {"lngHUBInstanceID", 1}}}},
                        {"servers", servers}});
    };
    // This is the first server in every list. Its name GL01 and look-up ZFINANCE/VAVOZO are what
    // each case's third server repeats.
    const QJsonObject gl01 = server("GL01", "ZFINANCE", "VAVOZO", 29432);
    // Each case gives the third server and the start of the expected error. The text says servers
    // 1 and 2 and is rewritten to 1 and 3 before comparing, because SY01 sits between them.
    const struct {
        QJsonObject second;
        QString says;
    } cases[] = {
        {server("GL01", "ZSYSTEM", "HUB", 29410), "servers 1 and 2 are both named GL01"},
        {server("gl01", "ZSYSTEM", "HUB", 29410),
         R"(servers 1 and 2 are both named GL01 ("GL01" and "gl01": names are compared without regard to case and outer blanks))"},
        {server("GL01 ", "ZSYSTEM", "HUB", 29410), R"(servers 1 and 2 are both named GL01 ("GL01" and "GL01 ": )"},
        {server("AR01", "ZFINANCE", "VAVOZO", 29433), "servers 1 and 2 both answer the look-up of ZFINANCE/VAVOZO"},
        {server(nullptr, " zfinance", "Vavozo ", 29433),
         R"(servers 1 and 2 both answer the look-up of ZFINANCE/VAVOZO ("ZFINANCE/VAVOZO" and " zfinance/Vavozo ": )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        try {
            // SY01 in the middle has its own name and look-up, so any refusal comes from the clash
            // between the first and third servers.
            parse(QJsonArray{gl01, server("SY01", "ZSYSTEM", "ZOLSYSSEC", 29424), c.second});
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            // For example, "servers 1 and 2 are both named GL01" is sought as "servers 1 and 3 are
            // both named GL01" at the very start of the error text.
            EXPECT_TRUE(e.text().startsWith(QString(c.says).replace("1 and 2", "1 and 3"))) << e.text().toStdString();
        }
    }
    // Other names and look-ups, and servers without a name, are taken.
    const HubConfig ok =
        parse(QJsonArray{gl01, server("GL02", "ZFINANCE", "VAVOZO2", 29434), server(nullptr, "ZSYSTEM", "HUB", 29410),
                         server(nullptr, "ZSYSTEM", "NEB", 29412)});
    // All four are accepted. VAVOZO2 differs from VAVOZO, and the two servers without a name never
    // clash on names.
    EXPECT_EQ(ok.servers.size(), 4);

    // The look-ups compare the same way, on both sides.
    HubCore core(parse(QJsonArray{server("GL01", " zfinance", "Vavozo ", 29432)}));
    const int client = core.Connect();
    // Sends one call message on the client's connection and returns the value field of the reply.
    const auto call = [&](const QString& member, const QJsonArray& args) {
        return core
            .Handle(
                client,
                QJsonObject{{"call", 1}, {"object", "message"}, {"kind", "call"}, {"member", member}, {"args", args}})
            .reply.value("value");
    };
    // The session "A" from the parsed configuration is chosen before the look-ups.
    ASSERT_EQ(call("SetNormalProgramInstanceID", {"A"}), QJsonValue(true));
    // "ZFINANCE"/"vavozo " matches the configured " zfinance"/"Vavozo " once case and outer blanks
    // are ignored, so the configured port comes back as text rather than the third argument.
    EXPECT_EQ(call("GetServerPortFromModuleName", {"ZFINANCE", "vavozo ", "1"}), QJsonValue("29432"));
    EXPECT_EQ(call("GetServerIPFromModuleName", {"ZFINANCE", "VAVOZO2", "10.0.0.9"}), QJsonValue("10.0.0.9"));
}
