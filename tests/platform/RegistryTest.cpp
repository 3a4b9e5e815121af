/*
 * Tests the registry emulation. Per-user settings come from an INI file at UserStorePath, grouped
 * as application/section and matched without regard to case. Machine values come from registry.ini
 * in the directory named by ZOL_ROOT, where key paths may use backslashes or slashes and may end
 * with a slash.
 */
#include <gtest/gtest.h>

#include "platform/os/Registry.h"
#include "support/TestEnv.h"

using namespace zol::registry;

TEST(Registry, PerUserValuesComeBackAsOneRawTextByApplicationAndSection)
{
    // Until the file is written, the fourth argument comes back as the default.
    EXPECT_EQ(GetSetting("ZOL", "COLOR", "YEAR", "none"), QStringLiteral("none"));  // no file yet

    zoltest::writeFile(UserStorePath(), "[ZOL/COLOR]\n"
                                        "YEAR=\"  2024, red  \"\n"
                                        "[HUB/Control]\n"
                                        "PrintScreen=L\n");
    EXPECT_TRUE(UserStorePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/zol/"));
    // The quotes are removed but the padding and the comma stay, so the value is returned as one
    // raw text, neither split nor trimmed.
    EXPECT_EQ(GetSetting("ZOL", "COLOR", "YEAR"), QStringLiteral("  2024, red  "));
    EXPECT_EQ(GetSetting("zol", "color", "year"), QStringLiteral("  2024, red  "));  // names ignore case
    EXPECT_EQ(GetSetting("HUB", "Control", "PrintScreen"), QStringLiteral("L"));
    EXPECT_EQ(GetSetting("HUB", "Control", "Other", "P"), QStringLiteral("P"));
    // There is no HUB/COLOR group, so the YEAR stored under ZOL/COLOR is not reached.
    EXPECT_EQ(GetSetting("HUB", "COLOR", "YEAR", "P"), QStringLiteral("P"));  // the group is application and section
}

TEST(Registry, MachineValuesNeedZolRootAndTakeKeyPathsWithEitherSeparator)
{
    // With ZOL_ROOT unset there is no machine store path, and the lookup gives no value.
    EXPECT_TRUE(MachineStorePath().isEmpty());
    EXPECT_FALSE(MachineValue("SOFTWARE\\Microsoft\\.NETFramework\\policy\\v4.0", "30319").has_value());

    const QString root = zoltest::makeDir("machine");
    qputenv("ZOL_ROOT", root.toLocal8Bit());
    zoltest::writeFile(root + "/registry.ini", "[SOFTWARE/Microsoft/.NETFramework/policy/v4.0]\n30319=\"30319-30319\"\n");
    EXPECT_EQ(MachineValue("SOFTWARE\\Microsoft\\.NETFramework\\policy\\v4.0", "30319").value_or("missing"),
              QStringLiteral("30319-30319"));
    EXPECT_EQ(MachineValue("SOFTWARE/Microsoft/.NETFramework/policy/v4.0/", "30319").value_or("missing"),
              QStringLiteral("30319-30319"));
    // A parent of the stored key path does not match; only the full path does.
    EXPECT_FALSE(MachineValue("SOFTWARE/Microsoft", "30319").has_value());
    qunsetenv("ZOL_ROOT");
}
