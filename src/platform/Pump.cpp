#include "platform/Pump.h"

#include <QElapsedTimer>

namespace platform {
namespace {
std::function<void()>& pumpSlot()
{
    static std::function<void()> pump;
    return pump;
}
} // namespace

void setMessagePump(std::function<void()> pump) { pumpSlot() = std::move(pump); }

void pumpMessages()
{
    if (auto& pump = pumpSlot())
        pump();
}

std::uint32_t tickCount()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return static_cast<std::uint32_t>(clock.elapsed());
}

} // namespace platform
