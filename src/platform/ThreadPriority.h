#pragma once

// Background work that must not slow the window: the calling thread's scheduling priority
// is lowered (Linux: a nice value of its own, 10; never raised), so the user-interface thread and the
// rest of the machine go first.
namespace platform {

// Lowers the calling thread's priority; false when the system refused (nothing changes).
bool lowerThisThreadPriority();

} // namespace platform
