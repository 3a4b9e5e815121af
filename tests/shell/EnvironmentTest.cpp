/*
 * Tests the start-up helpers in modZOLEXERequired and DevLib: they read keyed values from the
 * launcher's command line, put the launcher folder on PATH, set the data and install folders and
 * the log levels from the environment, and run small string, file, array and error routines. The
 * tests share process-wide state: the command text from App::SetCommand, the program path from
 * App::SetPath and the environment variables. Each test therefore sets what it reads before it
 * calls the routine under test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "runtime/AppError.h"
#include "runtime/AppInfo.h"
#include "platform/kernel/KernelApp.h"
#include "shell/DevLib.h"
#include "runtime/Paths.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"

using namespace modZOLEXERequired;

namespace {

// One lookup: the command text to install, the key and default passed to GetCommandParm, and the
// value expected back.
struct ParmCase {
    const char* command;
    const char* key;
    const char* def;
    const char* expected;
};

}  // namespace

TEST(GetCommandParm, ReadsKeysAsTheLauncherWritesThem)
{
    // The rows pin down the matching rules. Keys match in any case, and a trailing "=" on the key
    // is accepted. A key is found inside a longer word. A comma ends a value only after its first
    // character, while blanks never do. One trailing comma is dropped from a found value and from
    // a default alike.
    const ParmCase cases[] = {
        {"Port=29432,ZOLLOG=Y", "port", "", "29432"},
        {"Port=29432,ZOLLOG=Y", "ZOLLOG", "", "Y"},
        {"Port=29432,ZOLLOG=Y", "zollog=", "", "Y"},
        {"Port=29432,ZOLLOG=Y", "SHOW", "dflt", "dflt"},
        {"ZOLLOG=Y now", "ZOLLOG", "", "Y now"},         // blanks do not end a value
        {"NOZOLLOG=Y", "ZOLLOG", "", "Y"},               // found inside a longer word
        {"SID=1 ZOLLOG=", "ZOLLOG", "x", ""},            // at the very end
        {"SID=1 ZOLLOG=,", "ZOLLOG", "x", ""},           // trailing comma removed
        {"SID=1", "ZOLLOG", "N,", "N"},                  // a default's trailing comma too
        {"ZOLLOG=,A=1", "ZOLLOG", "", ",A=1"},           // a leading comma does not end it
        {"sid=AbC,X=1", "SID", "", "AbC"},               // the value keeps its case
        {"", "SID", "none", "none"},
    };
    for (const auto& c : cases) {
        // Each row replaces the whole command text, so no row sees the previous row's keys.
        zol::App::SetCommand(QString::fromUtf8(c.command));
        EXPECT_EQ(GetCommandParm(QString::fromUtf8(c.key), QString::fromUtf8(c.def)), QString::fromUtf8(c.expected))
            << c.command << " / " << c.key;
    }
}

namespace {

// A program folder under the temporary root, with or without a launcher
// folder beside it that holds a file.
QString makeInstall(const QString& name, bool launcherWithFile, bool launcherEmpty = false)
{
    // Builds base/ServerTest as the program folder; the launcher folder, if any, is base/zolhub
    // beside it.
    const QString base = zoltest::makeDir(name);
    const QString program = base + QStringLiteral("/ServerTest");
    QDir().mkpath(program);
    // launcherEmpty gives a zolhub that holds only a subfolder, which the tests show counts the
    // same as no launcher folder.
    if (launcherWithFile)
        zoltest::writeFile(base + QStringLiteral("/zolhub/zolnet.so"), "x");
    else if (launcherEmpty)
        QDir().mkpath(base + QStringLiteral("/zolhub/sub"));
    // The routines under test find zolhub one level above this program path; base is returned so
    // that tests can build the expected paths.
    zol::App::SetPath(program);
    return base;
}

}  // namespace

TEST(SetSearchPath, PutsTheLauncherFolderFirstOnce)
{
    const QString base = makeInstall(QStringLiteral("Suite"), true);
    qputenv("PATH", "/usr/bin:/bin");
    SetSearchPath();
    EXPECT_EQ(qEnvironmentVariable("PATH"), base + QStringLiteral("/zolhub:/usr/bin:/bin"));
    // A second call leaves PATH as it was, so the launcher folder is never added twice.
    SetSearchPath();
    EXPECT_EQ(qEnvironmentVariable("PATH"), base + QStringLiteral("/zolhub:/usr/bin:/bin"));
}

TEST(SetSearchPath, EmptyOrMissingLauncherFolderChangesNothing)
{
    // Both a zolhub without files and no zolhub at all leave PATH untouched.
    makeInstall(QStringLiteral("Empty"), false, true);
    qputenv("PATH", "/usr/bin");
    SetSearchPath();
    EXPECT_EQ(qEnvironmentVariable("PATH"), QStringLiteral("/usr/bin"));
    makeInstall(QStringLiteral("None"), false);
    SetSearchPath();
    EXPECT_EQ(qEnvironmentVariable("PATH"), QStringLiteral("/usr/bin"));
}

TEST(SetSearchPath, FamilyRootIsTheOnlyFallbackAndNoEmptyEntryIsAdded)
{
    // No launcher sits beside the program, so only ZOL_ROOT's zolhub can be used, and PATH becomes
    // that folder alone with no ":" before it.
    makeInstall(QStringLiteral("Lonely"), false);
    const QString family = zoltest::makeDir(QStringLiteral("family"));
    zoltest::writeFile(family + QStringLiteral("/zolhub/tool"), "x");
    qputenv("ZOL_ROOT", family.toLocal8Bit());
    qputenv("PATH", "");
    SetSearchPath();
    // An empty PATH entry would put the current folder on the search path.
    EXPECT_EQ(qEnvironmentVariable("PATH"), family + QStringLiteral("/zolhub"));
}

TEST(InitRequired, SetsFoldersLevelsAndCommandLine)
{
    const QString base = makeInstall(QStringLiteral("Apps/Suite"), false);
    // The trailing blanks are stripped before "/zol" is appended, as the expected gUserDataRoot
    // shows.
    qputenv("APPDATA", "/home/user1/AppData/Roaming  ");
    zol::App::SetCommand(QStringLiteral("SID=ABC,Port=29432"));
    // With no logging marker present, the passed -1 levels are kept as given.
    InitRequired(-1, -1);
    EXPECT_EQ(gUserDataRoot, QStringLiteral("/home/user1/AppData/Roaming/zol"));
    EXPECT_EQ(gInstallRoot, base);
    EXPECT_EQ(DevLib::gDiagLevel, -1);
    EXPECT_EQ(DevLib::gLogLevel, -1);
    // Command-line keys are found in any case: "SID" was set and "sid" is asked for.
    EXPECT_TRUE(zol::KernelApp().CommandLine.Exists(QStringLiteral("sid")));
    EXPECT_EQ(zol::KernelApp().CommandLine.Value(QStringLiteral("Port")), QStringLiteral("29432"));
    // DisabledForms comes out dimensioned with a single empty entry at index 0.
    ASSERT_TRUE(IsArrayDimensioned(DisabledForms()));
    EXPECT_EQ(DisabledForms().UBound(), 0);
    EXPECT_EQ(DisabledForms()(0), QString());
}

TEST(InitRequired, BlankAppDataFallsBackToTheDataHome)
{
    // APPDATA made only of blanks is treated like an unset APPDATA.
    qputenv("APPDATA", "   ");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(zol::paths::UserDataRootFromEnvironment(), QStringLiteral("/tmp/xdg-data/zol"));
    qunsetenv("APPDATA");
    EXPECT_EQ(zol::paths::UserDataRootFromEnvironment(), QStringLiteral("/tmp/xdg-data/zol"));
}

TEST(InitRequired, LoggingMarkerRaisesBothLevelsOnlyWhenNotEmpty)
{
    makeInstall(QStringLiteral("M"), false);
    const QString appdata = qEnvironmentVariable("APPDATA");
    // A marker file that is not empty raises both levels to 9, even though -1 is passed for both.
    zoltest::writeFile(appdata + QStringLiteral("/zol/log/LOGGINGON.txt"), "1");
    InitRequired(-1, -1);
    EXPECT_EQ(DevLib::gDiagLevel, 9);
    EXPECT_EQ(DevLib::gLogLevel, 9);
    // Looked up once: removing it later changes nothing in this run.
    QFile::remove(appdata + QStringLiteral("/zol/log/LOGGINGON.txt"));
    EXPECT_TRUE(IsLoggingForced());
}

TEST(InitRequired, EmptyMarkerDoesNotForceLogging)
{
    zoltest::writeFile(qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/LOGGINGON.txt"), "");
    EXPECT_FALSE(IsLoggingForced());
}

TEST(SmallRoutines, PadBlankAndFiles)
{
    // true keeps the left part and pads on the right; false keeps the rightmost characters and
    // pads on the left, so "ABCDEF" at 4 gives "CDEF". A width of zero or less returns the text
    // unchanged.
    EXPECT_EQ(PadField(QStringLiteral("AB"), 4, true), QStringLiteral("AB  "));
    EXPECT_EQ(PadField(QStringLiteral("AB"), 4, false), QStringLiteral("  AB"));
    EXPECT_EQ(PadField(QStringLiteral("ABCDEF"), 4, false), QStringLiteral("CDEF"));
    EXPECT_EQ(PadField(QStringLiteral("ABCDEF"), 4, true), QStringLiteral("ABCD"));
    EXPECT_EQ(PadField(QStringLiteral("AB"), 0, true), QStringLiteral("AB"));
    EXPECT_EQ(PadField(QStringLiteral("AB"), -3, false), QStringLiteral("AB"));

    // Only spaces count as blank: an empty string is blank, a tab is not.
    EXPECT_TRUE(IsBlank(QStringLiteral("   ")));
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_FALSE(IsBlank(QStringLiteral("  x")));
    EXPECT_FALSE(IsBlank(QStringLiteral("\t")));

    const QString empty = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/e.txt"), "");
    const QString full = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/f.txt"), "x");
    // TheFileExists needs a file with content: an empty file, a missing path and a folder all give
    // false.
    EXPECT_FALSE(TheFileExists(empty));
    EXPECT_TRUE(TheFileExists(full));
    EXPECT_FALSE(TheFileExists(zoltest::tempRoot() + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(TheFileExists(zoltest::tempRoot()));  // a folder is no file
}

TEST(SmallRoutines, RaiseAppErrorCarriesNumberSourceAndText)
{
    try {
        // The error reaches the caller as vb::AppError with its number, source and text unchanged.
        RaiseAppError(vb::vbObjectError + 3000, QStringLiteral("Src"), QStringLiteral("Server not specified."));
        FAIL();
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, vb::vbObjectError + 3000);
        EXPECT_EQ(e.Source, QStringLiteral("Src"));
        EXPECT_EQ(e.Description, QStringLiteral("Server not specified."));
    }
}

TEST(SmallRoutines, ArraysWithAndWithoutBounds)
{
    // A default VbArray has no bounds until ReDim. A QVariant counts only when it holds a list; a
    // scalar or an empty variant does not.
    vb::VbArray<QString> a;
    EXPECT_FALSE(IsArrayDimensioned(a));
    a.ReDim(0, 2);
    EXPECT_TRUE(IsArrayDimensioned(a));
    EXPECT_FALSE(IsArrayDimensioned(QVariant(5)));
    EXPECT_FALSE(IsArrayDimensioned(QVariant()));
    EXPECT_TRUE(IsArrayDimensioned(QVariant(QVariantList{1, 2})));
}

TEST(SourceNameTest, JoinsExecutableComponentAndProcedure)
{
    // The executable name, the component and the procedure are joined with dots. A procedure made
    // only of blanks is left off; any other procedure is kept verbatim, blanks included.
    EXPECT_EQ(DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("SetupMF")),
              QStringLiteral("ZOLServerTest.MFProxy.SetupMF"));
    EXPECT_EQ(DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral("  ")),
              QStringLiteral("ZOLServerTest.MFProxy"));
    EXPECT_EQ(DevLib::SourceName(QStringLiteral("MFProxy"), QStringLiteral(" x ")),
              QStringLiteral("ZOLServerTest.MFProxy. x "));
    QObject o;
    // The QObject overload takes the object's class name as the component.
    EXPECT_EQ(DevLib::SourceName(&o, QStringLiteral("MakeConnection")),
              QStringLiteral("ZOLServerTest.QObject.MakeConnection"));
    EXPECT_TRUE(zol::App::IsCompiled());
    EXPECT_FALSE(zol::App::InIDE());
}
