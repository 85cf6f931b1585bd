// A background thread lowers its own priority only: the thread that asked for it runs on at
// the priority it had.
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int niceOfThisThread()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, LowersTheCallingThreadOnly)
{
    const int before = niceOfThisThread();
    if (before >= 10)
        GTEST_SKIP() << "the tests already run at nice " << before;
    int inWorker = before;
    bool lowered = false;
    std::thread worker([&] {
        lowered = platform::lowerThisThreadPriority();
        inWorker = niceOfThisThread();
    });
    worker.join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(inWorker, 10);
    EXPECT_EQ(niceOfThisThread(), before);
}

} // namespace
