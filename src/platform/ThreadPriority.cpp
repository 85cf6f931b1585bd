#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool lowerThisThreadPriority()
{
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread id sets
    // only that thread's.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, 10) == 0;
}

} // namespace platform
