#pragma once
// A full disk without root: while it lives, no file of this process (nor of
// a process it starts meanwhile, which inherits both settings) may grow past
// a size, and a write that would fails with EFBIG instead of raising SIGXFSZ.
// The limit and the signal's disposition are restored at the end, so the
// other tests of a shuffled run are not affected.

#include <csignal>
#include <sys/resource.h>

namespace zoltest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        m_haveOld = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = m_haveOld && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { restore(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }
    // Early, for a test that goes on writing its own files afterwards.
    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        if (m_haveOld)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_haveOld = false;
    bool m_ok = false;
    bool m_restored = false;
};

}  // namespace zoltest
