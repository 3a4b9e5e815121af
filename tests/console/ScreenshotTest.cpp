// Not a check: draws the console window into docs/console.png, so that its
// layout can be reviewed. Run it on its own:
//   build/tests/test_console --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'

#include <QDir>
#include <QPixmap>

#include "console/ConsoleTestSupport.h"

using namespace consoletest;

// gtest skips tests whose names start with DISABLED_ unless it is run with
// --gtest_also_run_disabled_tests.
TEST_F(ConsoleTest, DISABLED_ScreenshotForTheDocs)
{
    // Stored GL01 values, so that the command fields show a filled-in row.
    store({{"GL01MESS", "00000001PING"}, {"GL01CMD", "10"}, {"GL01OPT", "01"}, {"GL01STAT", "00"},
           {"GL01RCSZ", "0080"}, {"GL01NMRC", "00000001"}, {"GL01LNOT", "10"}});
    frmMain& w = start();
    const QStringList lines{
        "Server Response 00 time>093015 Command 10 Option 01",
        "Server Response 02 time>093015 Records 3 of size 80",
        "Server Response 1 GLDSYS      ACCOUNT 01-100-5000-000  BALANCE        1,250.00",
        "Server Response 2 GLDSYS      ACCOUNT 01-100-5100-000  BALANCE          310.75",
        "Server Response 3 GLDSYS      ACCOUNT 01-200-6000-000  BALANCE       -4,000.10",
        "Server Response 03 time>093016 End of data",
    };
    for (const QString& l : lines)
        w.AddResultMessage(l);
    // Flush writes out the held-back lines and settle lets the window paint, so the grab captures
    // the finished text.
    w.rtbServerResponse->Flush();
    zoltest::settle(200);

    // The docs folder is reached by going three levels up from the test data directory.
    const QString path = QDir::cleanPath(QStringLiteral(ZOL_TEST_DATA_DIR) + QStringLiteral("/../../../docs/console.png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}
