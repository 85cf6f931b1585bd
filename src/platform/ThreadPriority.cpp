#include "platform/ThreadPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool lowerThisThreadPriority()
{
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id sets
    // only that thread's.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0)
        return false;
    return now >= 10 || ::setpriority(PRIO_PROCESS, tid, 10) == 0; // never raised
}

} // namespace platform
