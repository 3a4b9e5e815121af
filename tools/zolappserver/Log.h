#pragma once
// zolappserver's log.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "runtime/LogWriter.h"

namespace zas {

// One line per event; header fields and lengths, never a key, a sentinel or
// a session identifier. Texts from the network are escaped. A log file that
// would pass its size limit is renamed to FILE.1 (replacing the older one)
// and begun again. A reader that does not read costs at most the writer's
// queue (zol::LogWriter): serving and stopping never wait for it.
class Log {
public:
    // "-" for stderr, empty for none; limitBytes 0 for no limit. stderrLines
    // carries the log when it is stderr, and what goes wrong with it when it
    // is not.
    Log(zol::StderrLines& stderrLines, const QString& path, qint64 limitBytes = 0);
    bool ok() const { return m_ok; }
    bool on() const { return m_on && m_ok; }
    // Why the file could not be opened, when !ok().
    QString error() const { return m_error; }
    bool toStderr() const { return on() && m_path.isEmpty(); }
    void line(const QString& text);
    // In the log and, when the log is elsewhere, on stderr.
    void notice(const QString& text);
    // For an orderly stop: what still waits, of the log and of stderr, is
    // tried for LogWriter::StopFlushMs at most.
    void flush();
    // A field the client chose, as the log shows it: in quotes, escaped, and
    // at most its first kFieldChars characters, the first `masked` of them as
    // asterisks; a longer one is followed by its length, outside the quotes
    // (`"ABC..." (first 1000 of 16777216 characters)`). A frame may hold
    // fields of up to 64 MiB: escaped whole, one such field would cost
    // gigabytes and hold up every other client while its line was written.
    static QString quoted(QStringView text, qsizetype masked = 0);
    static constexpr qsizetype kFieldChars = 1000;

private:
    void rollOver();
    void open();

    zol::StderrLines& m_stderr;
    zol::LogWriter m_file;
    zol::LogWriter* m_out = &m_file;
    QString m_path;  // empty for stderr
    QString m_error;
    qint64 m_limit = 0;
    qint64 m_size = 0;  // of the current file
    bool m_ok = true;
    bool m_on = true;
};

}  // namespace zas
