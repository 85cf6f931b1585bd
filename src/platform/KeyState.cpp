/*
 * Feeds one process-wide set of held keys from the application's events; isKeyDown reads it, so a
 * long operation sees changes only after pumping.
 */
#include "platform/KeyState.h"
#include "platform/Pump.h"

#include <QEvent>
#include <QKeyEvent>
#include <QSet>

namespace platform {
namespace {
QSet<int>& heldKeys()
{
    static QSet<int> keys;
    return keys;
}
} // namespace

// Keys are tracked on the user-interface thread; work on another thread has no abort key.
bool isKeyDown(int qtKey) { return isUiThread() && heldKeys().contains(qtKey); }

void setKeyDown(int qtKey, bool down)
{
    if (down)
        heldKeys().insert(qtKey);
    else
        heldKeys().remove(qtKey);
}

bool KeyStateTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    // A key taken as a shortcut may never arrive as KeyPress.
    case QEvent::ShortcutOverride:
        setKeyDown(static_cast<QKeyEvent*>(event)->key(), true);
        break;
    case QEvent::KeyRelease:
        // Auto-repeat sends releases while the key is still held.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            setKeyDown(static_cast<QKeyEvent*>(event)->key(), false);
        break;
    case QEvent::ApplicationDeactivate:
        // Later releases may go to another program, leaving keys stuck here.
        heldKeys().clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
