#pragma once
// zolappserver's log.

#include <QFile>
#include <QString>

namespace zas {

// One line per event; header fields and lengths, never a key, a sentinel or
// a session identifier. Texts from the network are escaped. A log file that
// would pass its size limit is renamed to FILE.1 (replacing the older one)
// and begun again.
class Log {
public:
    // "-" for stderr, empty for none; limitBytes 0 for no limit.
    explicit Log(const QString& path, qint64 limitBytes = 0);
    bool ok() const { return m_ok; }
    bool on() const { return m_on && m_ok; }
    // Why the file could not be opened, when !ok().
    QString error() const { return m_file.errorString(); }
    bool toStderr() const { return on() && m_path.isEmpty(); }
    void line(const QString& text);
    void flush();
    static QString escaped(const QString& text);

private:
    void rollOver();

    QFile m_file;
    QString m_path;  // empty for stderr
    qint64 m_limit = 0;
    qint64 m_size = 0;  // of the current file
    bool m_ok = true;
    bool m_on = true;
    bool m_failed = false;  // a write failed and was said so on stderr
};

}  // namespace zas
