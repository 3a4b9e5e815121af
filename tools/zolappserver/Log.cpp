#include "Log.h"

#include <QDateTime>
#include <QTextStream>
#include <cstdio>

#include "protocol/LogText.h"

namespace zas {

namespace {
// Unbuffered: a line is out when it has been logged, and a write that fails
// does so at once, with the system's reason in the file's error text.
constexpr QIODevice::OpenMode kLogMode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;

// A write cut short by a full disk or a limit on file size reports no
// error; the next one, for the rest, fails and names the reason.
bool writeAll(QFile& file, const QByteArray& bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
}  // namespace

Log::Log(const QString& path, qint64 limitBytes) : m_limit(limitBytes)
{
    if (path.isEmpty()) {
        m_on = false;
    } else if (path == QLatin1String("-")) {
        // Not in append mode: that seeks to the end, which a pipe refuses.
        m_ok = m_file.open(stderr, kLogMode & ~QIODevice::Append);
    } else {
        m_path = path;
        m_file.setFileName(path);
        m_ok = m_file.open(kLogMode);
        m_size = m_ok ? m_file.size() : 0;
    }
}

void Log::line(const QString& text)
{
    if (!m_on || !m_ok)
        return;
    const QByteArray bytes =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text + '\n').toUtf8();
    if (m_limit > 0 && !m_path.isEmpty() && m_size > 0 && m_size + bytes.size() > m_limit)
        rollOver();
    if (!writeAll(m_file, bytes) && !m_failed) {
        // Said once: on a full disk every later line would fail the same way.
        m_failed = true;
        QTextStream(stderr) << "zolappserver: the log " << m_file.fileName() << " cannot be written ("
                            << m_file.errorString() << "); serving goes on without it" << Qt::endl;
    }
    m_size += bytes.size();
}

void Log::rollOver()
{
    // The file goes on being written when it cannot be renamed: a lost log
    // helps no one. Another try comes a whole limit later.
    const QString older = m_path + QStringLiteral(".1");
    m_file.close();
    QFile::remove(older);
    if (!QFile::rename(m_path, older))
        std::fprintf(stderr, "zolappserver: cannot roll the log %s over to %s\n", qPrintable(m_path),
                     qPrintable(older));
    m_file.setFileName(m_path);
    m_ok = m_file.open(kLogMode);
    if (!m_ok)
        std::fprintf(stderr, "zolappserver: cannot open the log %s again: %s\n", qPrintable(m_path),
                     qPrintable(m_file.errorString()));
    m_size = 0;
}

void Log::flush()
{
    if (m_on && m_ok)
        m_file.flush();
}

QString Log::escaped(const QString& text)
{
    return zol::EscapedLogText(text);
}

}  // namespace zas
