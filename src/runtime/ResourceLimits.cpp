#include "runtime/ResourceLimits.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace zol {

long RaiseOpenFileLimit()
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return -1;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit want = rl;
        want.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &want);
    }
    return OpenFileLimit();
}

long OpenFileLimit()
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return -1;
    return rl.rlim_cur == RLIM_INFINITY ? LONG_MAX : long(rl.rlim_cur);
}

int FreeDescriptors(int atMost)
{
    rlimit rl{};
    if (atMost <= 0 || getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return std::max(atMost, 0);
    const int limit = rl.rlim_cur == RLIM_INFINITY ? INT_MAX : int(std::min<rlim_t>(rl.rlim_cur, INT_MAX));
    // The kernel hands out the lowest free number first, so the highest
    // numbers below the limit are the last taken: while the top `atMost`
    // are all free, that many can be opened and nothing needs counting.
    int taken = -1;
    for (int n = std::max(0, limit - atMost); n < limit && taken < 0; ++n)
        if (fcntl(n, F_GETFD) != -1)
            taken = n;
    if (taken < 0)
        return std::min(atMost, limit);
    // Near the limit, or with numbers taken out of order: count by taking
    // free descriptors one by one (copies of the one found) and giving them
    // back.
    std::vector<int> probes;
    probes.reserve(size_t(atMost));
    while (int(probes.size()) < atMost) {
        const int fd = fcntl(taken, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            break;
        probes.push_back(fd);
    }
    for (const int fd : probes)
        close(fd);
    return int(probes.size());
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace zol
