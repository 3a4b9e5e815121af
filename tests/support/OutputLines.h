#pragma once
// Waits for a line that a child process prints. A pipe hands over whatever
// was written by the time it is read, and a child seldom has its output to
// itself: the program zolhub launches writes to zolhub's output and error,
// a test run again in a child mixes its own lines with its libraries'
// messages. So a wait matches one whole line, from its start to its end,
// never text that merely contains what it looks for.

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "support/WaitUntil.h"

namespace zoltest {

// The first whole line of `text` (ended by a newline) that `line` matches
// entirely; no match when there is none.
inline QRegularExpressionMatch matchLine(const QByteArray& text, const QRegularExpression& line)
{
    const QRegularExpression whole(QRegularExpression::anchoredPattern(line.pattern()), line.patternOptions());
    for (qsizetype from = 0, end = 0; (end = text.indexOf('\n', from)) >= 0; from = end + 1)
        if (QRegularExpressionMatch m = whole.match(QString::fromUtf8(text.mid(from, end - from))); m.hasMatch())
            return m;
    return {};
}

// Reads what `process` prints on its standard output (with its error, when
// the channels are merged) into `out`, until a whole line that `line`
// matches has come, the process has ended or limitMs have passed.
inline QRegularExpressionMatch waitForLine(QProcess& process, QByteArray& out, const QRegularExpression& line,
                                           int limitMs)
{
    QRegularExpressionMatch m;
    waitUntil(
        [&] {
            const bool ended = process.state() == QProcess::NotRunning;
            out += process.readAllStandardOutput();
            m = matchLine(out, line);
            return m.hasMatch() || ended;
        },
        limitMs);
    return m;
}

// The same for a line of exactly this text.
inline bool waitForLine(QProcess& process, QByteArray& out, const QString& text, int limitMs)
{
    return waitForLine(process, out, QRegularExpression(QRegularExpression::escape(text)), limitMs).hasMatch();
}

}  // namespace zoltest
