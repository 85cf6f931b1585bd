/*
 * Keeps the one message handler in a function-local static, built on first use, so no
 * initialisation order between files matters.
 */
#include "media/MediaMessages.h"

#include <QDebug>

namespace {
std::function<void(const QString&)>& handler()
{
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

void setMediaMessageHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

void showMediaMessage(const QString& text)
{
    if (handler())
        handler()(text);
    else
        qWarning().noquote() << text;
}
