/*
 * Writes timestamped lines to a log file, to stderr through zol::LogWriter, or nowhere when the
 * path is empty. The constructor picks the target. line() stamps each text and counts the bytes of
 * the current file. Before a write that would pass the limit, rollOver() closes the file, moves it
 * to FILE.1 and open() starts it anew. Problems with the file are reported through the shared
 * StderrLines, and flush() gives the log and stderr one shared deadline.
 */
#include "Log.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>

#include "protocol/LogText.h"

namespace zas {

namespace {
QByteArray stamped(const QString& text)
{
    // The stamp is 24 characters wide before the text: date (10), space, time to the millisecond
    // (12), space.
    return (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text + '\n').toUtf8();
}
}  // namespace

Log::Log(zol::StderrLines& stderrLines, const QString& path, qint64 limitBytes)
    : m_stderr(stderrLines), m_limit(limitBytes)
{
    if (path.isEmpty()) {
        // m_ok stays true, so ok() lets construction pass while on() and line() treat the log as
        // absent.
        m_on = false;
    } else if (path == QLatin1String("-")) {
        m_out = &m_stderr.Writer();
        m_out->SetDress(stamped);
    } else {
        m_path = path;
        // Said once: on a full disk every later line would fail the same way.
        m_file.SetFailed([this](const QString& reason) {
            m_stderr.Say(QStringLiteral("the log ") + m_path + QStringLiteral(" cannot be written (") + reason +
                         QStringLiteral("); serving goes on without it"));
        });
        m_file.SetDress(stamped);
        open();
    }
}

void Log::open()
{
    m_error = m_file.Open(m_path);
    m_ok = m_error.isEmpty();
    // Counting starts from the file's current size, so the limit covers lines already in it.
    // Anything but a plain file counts 0 and is never rolled over.
    m_size = m_ok && m_file.IsPlainFile() ? QFileInfo(m_path).size() : 0;
}

void Log::line(const QString& text)
{
    if (!m_on || !m_ok)
        return;
    const QByteArray bytes = stamped(text);
    // The m_size > 0 test stops one line longer than the limit from rolling an empty file over
    // again and again. With a limit of 4096, a 5000-byte first line is written, and the next line
    // then rolls the file.
    if (m_limit > 0 && m_file.IsPlainFile() && m_size > 0 && m_size + bytes.size() > m_limit)
        rollOver();
    m_out->Write(bytes);
    m_size += bytes.size();
}

void Log::notice(const QString& text)
{
    line(text);
    if (!toStderr())
        m_stderr.Say(text);
}

void Log::rollOver()
{
    // The file goes on being written when it cannot be renamed: a lost log
    // helps no one. Another try comes a whole limit later.
    const QString older = m_path + QStringLiteral(".1");
    m_file.Close();
    QFile::remove(older);
    if (!QFile::rename(m_path, older))
        m_stderr.Say(QStringLiteral("cannot roll the log ") + m_path + QStringLiteral(" over to ") + older);
    open();
    // When the file cannot be opened again, m_ok turns false and line() drops every later line.
    if (!m_ok)
        m_stderr.Say(QStringLiteral("cannot open the log ") + m_path + QStringLiteral(" again: ") + m_error);
    m_size = 0;
}

void Log::flush()
{
    // Both flushes draw on this one deadline, so time spent on the log is taken from stderr's
    // share.
    const QDeadlineTimer deadline(zol::LogWriter::StopFlushMs);
    if (on())
        m_out->Flush(int(deadline.remainingTime()));
    m_stderr.Flush(int(deadline.remainingTime()));
}

QString Log::quoted(QStringView text, qsizetype masked)
{
    const qsizetype shown = qMin(text.size(), kFieldChars);
    // Masking counts within the shown characters. For a 10-character text with masked 4, four
    // asterisks are followed by six escaped characters. A masked count beyond the shown length is
    // cut down to it.
    masked = qBound<qsizetype>(0, masked, shown);
    QString out;
    out.reserve(shown + 48);
    out += QLatin1Char('"');
    out += QString(masked, QLatin1Char('*'));
    zol::AppendEscapedLogText(out, text.sliced(masked), shown - masked);
    out += QLatin1Char('"');
    if (text.size() > shown)
        out += QStringLiteral(" (first ") + QString::number(shown) + QStringLiteral(" of ") +
               QString::number(text.size()) + QStringLiteral(" characters)");
    return out;
}

}  // namespace zas
