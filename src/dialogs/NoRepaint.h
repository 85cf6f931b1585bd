#pragma once
#include <QWidget>

// Suspends repainting of a widget for the life of the guard (a list refilled in one go).
class NoRepaint {
public:
    explicit NoRepaint(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~NoRepaint() { w_->setUpdatesEnabled(true); }
    NoRepaint(const NoRepaint&) = delete;
    NoRepaint& operator=(const NoRepaint&) = delete;

private:
    QWidget* w_;
};
