#pragma once
#include <cstdint>
#include <functional>

// The window-message pump that long operations call between pieces of work, and the
// millisecond tick count they measure with. The program installs
// QCoreApplication::processEvents; without an installed pump, pumping does nothing.
namespace platform {

void setMessagePump(std::function<void()> pump);
void pumpMessages();
std::uint32_t tickCount();

} // namespace platform
