#pragma once
// A program folder of its own for each test (DERERERA.INI lies there) and
// the user's log folder under the test's APPDATA.

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include "runtime/AppInfo.h"
#include "support/TestEnv.h"
#include "zivevizu/SystemReport.h"
#include "zivevizu/Trace.h"

namespace zvtest {

inline const QByteArray kTraceLogOn = "[Log File]\r\nWrite To Disk=1\r\nCapture To Disk=1\r\n"
                                      "[include]\r\nResources=0\r\nMemory=0\r\nUser=0\r\n";

class ZiveVizuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programFolder = zoltest::makeDir(QStringLiteral("program"));
        zol::App::SetPath(programFolder);
        zoltest::fakeClock();
    }

    void writeIni(const QByteArray& text) { zoltest::writeFile(programFolder + QStringLiteral("/DERERERA.INI"), text); }
    static QString logFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/zol/log/"); }
    static void makeLogFolder() { QDir().mkpath(logFolder()); }
    static QString traceLog() { return QString::fromUtf8(zoltest::readFile(logFolder() + QStringLiteral("guierrplainx1.log"))); }

    // Every file below a folder.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    QString programFolder;
};

// The real dialog and error log with a fixed system report, so that what
// they show and write does not depend on the machine.
class FixedReport : public modZiveVizu::ErrorReports {
public:
    explicit FixedReport(QString text = QStringLiteral("report line 1\r\nreport line 2\r\n")) : m_text(std::move(text)) {}
    QString SystemReport() override
    {
        modZiveVizu::pfShowSysInfo(m_text);
        return m_text;
    }

private:
    QString m_text;
};

// A button handler of frmMain that calls a procedure of modProbe whose
// statement at line 20 fails once (or every time) with the given error.
struct TwoLevels {
    int attempts = 0;
    bool failEveryTime = false;

    void inner(long number, const QString& description)
    {
        using namespace modZiveVizu;
        Traced t("modProbe", "Function Run", [] { return Args().add("strArg", "x"); });
        t.step(20, [&] {
            ++attempts;
            if (attempts == 1 || failEveryTime)
                vb::Raise(number, {}, description);
        });
    }
    void run(long number = vb::ErrInvalidCall, const QString& description = {})
    {
        using namespace modZiveVizu;
        Traced t("frmMain", "Sub cmdGo_Click");
        t.step(10, [&] { inner(number, description); });
    }
};

}  // namespace zvtest
