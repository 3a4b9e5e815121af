#pragma once
// A program folder of its own for each test (DERERERA.INI lies there) and
// the user's log folder under the test's APPDATA.

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include "platform/AppInfo.h"
#include "support/TestEnv.h"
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

}  // namespace zvtest
