#pragma once
// The reading end of a pipe or a FIFO that a test holds open and reads only
// when it says so: a program writing to the other end finds it full once
// 64 KiB wait, as under `program 2>&1 >/dev/null | sleep 600`, a FIFO whose
// reader hangs, or a terminal on hold.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "support/TestEnv.h"

namespace zoltest {

class StalledReader {
public:
    // An anonymous pipe; the program's end is writeEnd().
    StalledReader()
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            m_read = ends[0];
            m_write = ends[1];
            // Only the test's end waits for nothing: the program's is as a
            // shell would give it.
            ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
        }
    }
    // A FIFO made at path and held open for reading.
    explicit StalledReader(const QString& fifo)
    {
        if (makeFifo(fifo))
            m_read = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~StalledReader()
    {
        for (int fd : {m_read, m_write})
            if (fd >= 0)
                ::close(fd);
    }
    StalledReader(const StalledReader&) = delete;
    StalledReader& operator=(const StalledReader&) = delete;

    bool ok() const { return m_read >= 0; }
    int writeEnd() const { return m_write; }

    // Reads whatever waits until what was read holds `wanted` at `from` or
    // after, or the limit passes.
    bool readUntil(const QByteArray& wanted, int limitMs, qsizetype from = 0)
    {
        const QDeadlineTimer deadline(limitMs);
        while (text.indexOf(wanted, from) < 0) {
            if (readNow())
                continue;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Reads what waits now into text; false when nothing did.
    bool readNow()
    {
        bool any = false;
        char buf[65536];
        for (ssize_t n; (n = ::read(m_read, buf, sizeof buf)) > 0;) {
            text.append(buf, n);
            any = true;
        }
        return any;
    }
    // The reader goes for good: the writer's next write fails.
    void close()
    {
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
    }

    QByteArray text;  // read so far

private:
    int m_read = -1;
    int m_write = -1;
};

// The program dies with the test and writes its stderr to fd (in the
// child, after its channels are set up).
inline void dieWithTestWritingStderrTo(QProcess& process, int fd)
{
    process.setChildProcessModifier([fd] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(fd, STDERR_FILENO);
    });
}

}  // namespace zoltest
