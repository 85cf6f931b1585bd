#pragma once

// Counts the long operations in progress (a catalogue build, a dialog fill, a picture
// fade). While it is not 0 the main window refuses to close, hiding the Play List is
// ignored and a folder selection does not refill the Demo List. One UI thread: no lock.
// It lives beside the message pump, below every layer that runs long operations (the
// catalogue build, the media loaders, the dialogs).
inline int BusyCount = 0;

// Raises BusyCount for the life of the guard.
class BusyGuard {
public:
    BusyGuard() { ++BusyCount; }
    ~BusyGuard() { --BusyCount; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};
