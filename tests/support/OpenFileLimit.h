#pragma once
// A user's `ulimit -n` within this process: while it lives, the soft limit
// on open files stands a given number above the descriptors open now. The
// old limit is restored at the end, so the other tests of a shuffled run
// are not affected.

#include <QDir>
#include <sys/resource.h>

namespace zoltest {

// The descriptors this process has open.
inline int openDescriptors()
{
    // The listing's own descriptor is counted too, and closed again.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) - 1;
}

class OpenFileLimit {
public:
    // `free` descriptors may be opened beyond those open now.
    explicit OpenFileLimit(int free)
    {
        m_haveOld = ::getrlimit(RLIMIT_NOFILE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(openDescriptors() + free);
        m_ok = m_haveOld && limit.rlim_cur <= m_old.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~OpenFileLimit()
    {
        if (m_haveOld)
            ::setrlimit(RLIMIT_NOFILE, &m_old);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_haveOld = false;
    bool m_ok = false;
};

}  // namespace zoltest
