// The count of descriptors still free below the soft limit, against what the
// process can really open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "runtime/ResourceLimits.h"
#include "support/OpenFileLimit.h"

namespace {

// Copies of `fd` until the kernel refuses, all closed again: what can
// really be opened now.
int reallyFree(int fd)
{
    std::vector<int> taken;
    for (int d; (d = fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0;)
        taken.push_back(d);
    for (const int d : taken)
        close(d);
    return int(taken.size());
}

}  // namespace

TEST(ResourceLimits, FreeDescriptorsCountsWhatCanBeOpenedUpToWhatIsAsked)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    {
        zoltest::OpenFileLimit limit(12);
        ASSERT_TRUE(limit.ok());
        const int free = reallyFree(pipeEnds[0]);
        ASSERT_GT(free, 8);
        // The top numbers free, as the kernel fills from the bottom; then
        // the highest number below the limit taken, so that counting is
        // needed.
        int high = -1;
        for (const bool highTaken : {false, true}) {
            SCOPED_TRACE(highTaken ? "highest number taken" : "filled from the bottom");
            if (highTaken) {
                high = fcntl(pipeEnds[0], F_DUPFD_CLOEXEC, int(zol::OpenFileLimit()) - 1);
                ASSERT_GE(high, 0);
            }
            const int now = reallyFree(pipeEnds[0]);
            EXPECT_EQ(now, highTaken ? free - 1 : free);
            for (const int asked : {1, 4, now, now + 1, now + 50}) {
                SCOPED_TRACE(asked);
                EXPECT_EQ(zol::FreeDescriptors(asked), std::min(asked, now));
            }
            EXPECT_EQ(reallyFree(pipeEnds[0]), now);  // the count gave back what it took
        }
        close(high);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}
