#pragma once
#include "platform/Pump.h"

// Counts the long operations in progress (a catalogue build, a dialog fill, a picture
// fade). While it is not 0 the main window refuses to close, hiding the Play List is
// ignored and a folder selection does not refill the Demo List. One UI thread: no lock.
// It lives beside the message pump, below every layer that runs long operations (the
// catalogue build, the media loaders, the dialogs).
inline int BusyCount = 0;

// Raises BusyCount for the life of the guard. Work on another thread (the catalogue
// verified in the background) leaves it alone: the window stays usable meanwhile.
class BusyGuard {
public:
    BusyGuard() : counts_(platform::isUiThread()) { if (counts_) ++BusyCount; }
    ~BusyGuard() { if (counts_) --BusyCount; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool counts_;
};
