#pragma once
#include <cstdint>
#include <functional>

// The window-message pump that long operations call between pieces of work, and the
// millisecond tick count they measure with. The program installs
// QCoreApplication::processEvents; without an installed pump, pumping does nothing.
namespace platform {

void setMessagePump(std::function<void()> pump);
// Pumps on the user-interface thread (the thread that started the program); elsewhere (a
// catalogue verified on a worker thread) it does nothing.
void pumpMessages();
// Whether the caller runs on the user-interface thread.
bool isUiThread();
std::uint32_t tickCount();

} // namespace platform
