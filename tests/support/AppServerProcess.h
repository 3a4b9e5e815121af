#pragma once
// The application server stand-in zolappserver as a real process for
// end-to-end tests: started from the build tree on free ports (port 0), its
// "LISTENING <module> <port>" lines read back, killed with the test.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/StalledReader.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace zoltest {

class AppServerProcess {
public:
    // Starts it and waits (up to kHangLimitMs) until it listens for that many
    // modules.
    // Under a file-size limit it runs as a user's `prlimit --fsize` would run
    // it, and what it says on stderr is kept for the test to read.
    void start(const QStringList& args, int modules, qint64 fileSizeLimit = 0)
    {
        if (fileSizeLimit > 0) {
            dieWithTestUnderFileSizeLimit(proc, fileSizeLimit);
        } else if (stderrFd >= 0) {
            dieWithTestWritingStderrTo(proc, stderrFd);
        } else {
            proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            dieWithTest(proc);
        }
        if (launcher.isEmpty())
            proc.start(program(), args);
        else
            proc.start(launcher.first(), launcher.mid(1) + QStringList{program()} + args);
        QByteArray out;
        waitUntil([&] {
            out += proc.readAllStandardOutput();
            return out.count("LISTENING") >= modules || proc.state() == QProcess::NotRunning;
        });
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> w = line.trimmed().split(' ');
            if (w.size() == 3 && w[0] == "LISTENING")
                ports[QString::fromLatin1(w[1])] = QString::fromLatin1(w[2]);
        }
    }
    static QString program() { return QStringLiteral(ZOL_BINARY_DIR "/tools/zolappserver/zolappserver"); }

    ~AppServerProcess()
    {
        proc.kill();
        proc.waitForFinished(3000);
    }

    // A program that runs it, with its arguments (`prlimit --nofile=32 --`).
    QStringList launcher;
    // Its stderr, when not the test's own (a pipe the test reads, or not).
    int stderrFd = -1;
    QProcess proc;
    QMap<QString, QString> ports;  // module -> port
};

}  // namespace zoltest
