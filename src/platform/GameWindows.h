#pragma once
#include <QList>
#include <QString>
#include <cstdint>

// Other programs' windows on the X11 display ($DISPLAY): finding them by class and title,
// and typing into them with synthetic key events. Without a display no window is found and
// nothing is sent.
namespace platform {

using WindowId = std::uint32_t;

// Top-level windows (client windows, below a window manager's frames too) whose WM_CLASS
// (instance or class part) equals wmClass and whose title (_NET_WM_NAME, else WM_NAME)
// equals title, both exactly.
QList<WindowId> findTopLevelWindows(const QString& wmClass, const QString& title);

// Every descendant of window (children, their children, ...), in the server's stacking
// order, depth first. Empty when the window is gone.
QList<WindowId> descendantsOf(WindowId window);

// Sends to every descendant of window, for each character of text, a KeyPress and a
// KeyRelease of the key that types it (with Shift when the character is the key's shifted
// symbol), then Return. The events are sent, never waited for. Characters that no key of
// the keyboard map types are left out. False when there is no display or no such window.
bool sendKeysToDescendants(WindowId window, const QString& text);

} // namespace platform
