#pragma once
// The session server stand-in zolhub as a real process for end-to-end tests:
// `zolhub serve` on a socket of its own under the test's folder, and its
// one-shot commands (send, set, master-files).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "hub/HubConfig.h"
#include "support/OutputLines.h"
#include "support/SessionConfig.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace zoltest {

// Test programs are built with ZOL_BINARY_DIR, the build tree's root.
inline const QString kZolhub = QStringLiteral(ZOL_BINARY_DIR "/tools/zolhub/zolhub");

inline QString hubSocketPath()
{
    return tempRoot() + QStringLiteral("/hub/hub.sock");
}

// Runs a zolhub command to its end (time limit kHangLimitMs); returns its
// exit code.
inline int zolhub(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    dieWithTest(p);
    p.start(kZolhub, args);
    if (!p.waitForFinished(kHangLimitMs)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

class Hub {
public:
    explicit Hub(const QJsonObject& config = zol::hub::DemoConfig())
    {
        qputenv("ZOLHUB_SOCKET", hubSocketPath().toLocal8Bit());
        configFile = writeFile(tempRoot() + QStringLiteral("/hub.json"), QJsonDocument(config).toJson());
        journal = tempRoot() + QStringLiteral("/journal.log");
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        dieWithTest(proc);
    }
    ~Hub() { stop(); }

    // Starts and waits for the line that says it listens.
    bool start(const QString& command = QStringLiteral("serve"), const QStringList& extra = {})
    {
        const QStringList args = QStringList{command, QStringLiteral("--config"), configFile,
                                             QStringLiteral("--journal"), journal} + extra;
        if (runner.isEmpty())
            proc.start(kZolhub, args);
        else
            proc.start(runner.first(), runner.mid(1) + QStringList{kZolhub} + args);
        static const QRegularExpression listening(QStringLiteral("zolhub: listening on .+"));
        const QDeadlineTimer deadline(startLimitMs);
        for (;;) {
            const bool ended = proc.state() == QProcess::NotRunning;
            output += proc.readAllStandardOutput();
            if (matchLine(output, listening).hasMatch())
                return true;
            if (ended || deadline.hasExpired())
                return false;
            proc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    // The process id of the program that `zolhub launch` started, from its
    // own line "zolhub: started PROGRAM (pid N)"; 0 when that line did not
    // come within limitMs. The program prints to the same output and error
    // (the console's platform plugin, for one, has its say at start).
    qint64 launchedPid(const QString& program, int limitMs)
    {
        const QRegularExpression started(QStringLiteral("zolhub: started ") + QRegularExpression::escape(program) +
                                         QStringLiteral(R"( \(pid ([1-9]\d*)\))"));
        const QRegularExpressionMatch m = waitForLine(proc, output, started, limitMs);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }
    void stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.terminate();
        if (!proc.waitForFinished(5000)) {
            proc.kill();
            proc.waitForFinished(2000);
        }
    }
    QByteArray allOutput()
    {
        output += proc.readAllStandardOutput();
        errors += proc.readAllStandardError();
        return output + errors;
    }
    // The journal's lines so far (one JSON call each).
    QList<QByteArray> journalLines() const { return readFile(journal).split('\n'); }

    // A program that runs zolhub (a memory checker), with its arguments.
    QStringList runner;
    int startLimitMs = kHangLimitMs;
    QProcess proc;
    QString configFile;
    QString journal;
    QByteArray output;
    QByteArray errors;
};

}  // namespace zoltest
