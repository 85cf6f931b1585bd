#pragma once
#include <QApplication>

// Shows the hourglass pointer for the life of the guard; the normal pointer comes back
// when a long operation ends, by whatever way it ends.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};
