#pragma once
// The memory of a process as /proc tells it, for tests that bound what a
// program holds.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace zoltest {

// A size of a process's memory in bytes from /proc (VmRSS: resident now,
// VmHWM: the most it was resident at once); 0 when it is gone.
inline qint64 memoryOf(qint64 pid, const QByteArray& what)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(what))
            return line.mid(what.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// The sanitizer build holds freed memory back for a while (its quarantine) to
// catch a late use of it: a program whose memory a test bounds is started
// without one while this lives, so that what it holds is its own.
class MemoryMeasured {
#if defined(ZOL_SANITIZE)
public:
    MemoryMeasured()
    {
        qputenv("ASAN_OPTIONS", saved + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
                                        ":allocator_release_to_os_interval_ms=0");
    }
    ~MemoryMeasured()
    {
        qputenv("ASAN_OPTIONS", saved);
    }

private:
    const QByteArray saved = qgetenv("ASAN_OPTIONS");
#endif
};

}  // namespace zoltest
