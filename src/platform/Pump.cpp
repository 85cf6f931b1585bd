/*
 * Runs the installed callback on the user-interface thread only, and counts milliseconds from the
 * first tickCount call.
 */
#include "platform/Pump.h"

#include <QElapsedTimer>

#include <thread>

namespace platform {
namespace {
std::function<void()>& pumpSlot()
{
    static std::function<void()> pump;
    return pump;
}
// Static initialisation runs on the thread that starts the program.
const std::thread::id uiThread = std::this_thread::get_id();
} // namespace

bool isUiThread() { return std::this_thread::get_id() == uiThread; }

void setMessagePump(std::function<void()> pump) { pumpSlot() = std::move(pump); }

void pumpMessages()
{
    if (!isUiThread())
        return;
    if (auto& pump = pumpSlot())
        pump();
}

std::uint32_t tickCount()
{
    static const QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two ticks still spans one
    // wrap correctly.
    return static_cast<std::uint32_t>(clock.elapsed());
}

} // namespace platform
