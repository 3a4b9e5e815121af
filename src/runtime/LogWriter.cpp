#include "runtime/LogWriter.h"

#include "runtime/SocketSend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zol {

namespace {

// A reader gone for good would end the program through SIGPIPE; it only
// ends the log. The signal is held for the write, and the one the write
// raised is taken back before it is let through.
ssize_t writeWithoutPipeSignal(int fd, const char* data, size_t size)
{
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}

}  // namespace

LogWriter::LogWriter(Dress dress, Failed failed) : m_dress(std::move(dress)), m_failed(std::move(failed)) {}

LogWriter::~LogWriter()
{
    Close();
}

QString LogWriter::Open(const QString& path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
    // Not waiting: a FIFO without a reader would hold the start for good.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ENXIO && ::stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
            return QStringLiteral("it is a FIFO that no process reads (start its reader first)");
        return qt_error_string(error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    m_fd = fd;
    m_owned = true;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_mode = Mode::Plain;
        m_plainFile = S_ISREG(st.st_mode);
    } else {
        m_mode = Mode::Own;
    }
    return {};
}

void LogWriter::Adopt(int fd)
{
    Close();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;  // closed: the lines go nowhere
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        m_fd = fd;
        m_mode = Mode::Plain;
        return;
    }
    if (S_ISSOCK(st.st_mode)) {
        m_fd = fd;
        m_mode = Mode::Socket;
        return;
    }
    // Not waiting is a flag of the open description, which others may
    // share (a terminal, a `tee`, a child program): set on it, their writes
    // would fail. A description of our own, of the same pipe or terminal,
    // holds it for us alone.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int own = ::open(self.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        m_fd = own;
        m_owned = true;
        m_mode = Mode::Own;
    } else {
        m_fd = fd;
        m_mode = Mode::Polled;
    }
}

void LogWriter::Close()
{
    m_writable.reset();
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_owned = false;
    m_plainFile = false;
    m_mode = Mode::Plain;
    m_queue.clear();
    m_head = 0;
    m_dropped = 0;
}

void LogWriter::Write(const QByteArray& line)
{
    if (m_fd < 0)
        return;
    if (Queued() == 0 && m_dropped == 0) {
        qint64 done = 0;
        while (done < line.size()) {
            const qint64 n = writeSome(line.constData() + done, line.size() - done);
            if (n < 0)
                return fail(errno);
            if (n == 0)
                break;
            done += n;
        }
        if (done == line.size())
            return;
        // A line begun is ended, whatever its size; one that cannot be begun
        // waits only when it fits.
        if (done == 0 && line.size() > QueueBytes) {
            ++m_dropped;
            return push();
        }
        m_queue = line.mid(done);
        m_head = 0;
        return watch(true);
    }
    if (Queued() + line.size() > QueueBytes) {
        ++m_dropped;
        return;
    }
    const QByteArray note = m_dropped > 0 ? dropNote() : QByteArray();
    if (Queued() + note.size() + line.size() > QueueBytes) {
        ++m_dropped;
        return;
    }
    const bool waiting = Queued() > 0;
    m_queue += note;
    m_queue += line;
    m_dropped = 0;
    if (!waiting)
        push();
}

void LogWriter::push()
{
    for (;;) {
        if (Queued() == 0) {
            m_queue.clear();
            m_head = 0;
            if (m_dropped == 0)
                return watch(false);
            m_queue = dropNote();
            m_dropped = 0;
        }
        const qint64 n = writeSome(m_queue.constData() + m_head, Queued());
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        m_head += n;
    }
    // What was written is given back while the reader holds the rest.
    if (m_head >= m_queue.size() / 2) {
        m_queue.remove(0, m_head);
        m_head = 0;
    }
    watch(true);
}

bool LogWriter::Flush(int ms)
{
    const QDeadlineTimer deadline(m_flushTimedOut ? 0 : ms);
    for (;;) {
        if (m_fd < 0)
            return true;
        push();
        if (Queued() == 0 && m_dropped == 0)
            return true;
        if (deadline.hasExpired()) {
            m_flushTimedOut = true;
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
    }
}

qint64 LogWriter::writeSome(const char* data, qint64 size)
{
    for (;;) {
        ssize_t n = -1;
        switch (m_mode) {
        case Mode::Plain: n = ::write(m_fd, data, size_t(size)); break;
        case Mode::Own: n = writeWithoutPipeSignal(m_fd, data, size_t(size)); break;
        case Mode::Socket: {
            int error = 0;
            n = SendNow(m_fd, QByteArrayView(data, size), error);
            if (n == 0) {
                errno = error;
                return error == EAGAIN || error == EWOULDBLOCK ? 0 : -1;
            }
            break;
        }
        case Mode::Polled: {
            // A pipe that polls writable has room for an atomic write; only
            // another writer of the same pipe in between could hold this one.
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return 0;
            n = writeWithoutPipeSignal(m_fd, data, size_t(std::min<qint64>(size, PIPE_BUF)));
            break;
        }
        }
        if (n > 0) {
            m_flushTimedOut = false;
            return n;
        }
        if (n == 0) {
            errno = ENOSPC;  // no progress and no error: the device takes no more
            return -1;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void LogWriter::fail(int error)
{
    // What waits is lost with the write that failed; the lines after it are
    // tried afresh, since a disk can be given room again.
    m_queue.clear();
    m_head = 0;
    m_dropped = 0;
    watch(false);
    if (m_failedSaid)
        return;
    m_failedSaid = true;
    if (m_failed)
        m_failed(qt_error_string(error));
}

void LogWriter::watch(bool on)
{
    if (!on) {
        if (m_writable)
            m_writable->setEnabled(false);
        return;
    }
    if (!m_writable) {
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(), [this] { push(); });
    }
    m_writable->setEnabled(true);
}

QByteArray LogWriter::dropNote() const
{
    const QString text =
        m_dropped == 1 ? QStringLiteral("1 log line dropped while the log's reader did not read")
                       : QStringLiteral("%1 log lines dropped while the log's reader did not read").arg(m_dropped);
    return m_dress ? m_dress(text) : text.toUtf8() + '\n';
}

StderrLines::StderrLines(const QString& program)
    : m_prefix(program + QStringLiteral(": ")), m_writer([this](const QString& text) { return Line(text); })
{
    m_writer.Adopt(STDERR_FILENO);
}

StderrLines::~StderrLines()
{
    Flush();
}

QByteArray StderrLines::Line(const QString& text) const
{
    return (m_prefix + text + QLatin1Char('\n')).toUtf8();
}

}  // namespace zol
