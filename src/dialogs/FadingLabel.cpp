/*
 * Fades the text in through the alpha of its palette colour: startFade restarts the clock and the
 * timer, and each step derives the opacity from the time elapsed.
 */
#include "dialogs/FadingLabel.h"

FadingLabel::FadingLabel(QWidget* parent) : QLabel(parent)
{
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, &FadingLabel::step);
    applyColor();
}

void FadingLabel::setTextColor(const QColor& color)
{
    color_ = color;
    applyColor();
}

void FadingLabel::startFade(int durationMs)
{
    opacity_ = 0.0;
    durationMs_ = qMax(0, durationMs);
    clock_.start();
    applyColor();
    timer_.start();
}

void FadingLabel::step()
{
    opacity_ = durationMs_ > 0 ? qMin<qreal>(1.0, qreal(clock_.elapsed()) / durationMs_) : 1.0;
    applyColor();
    if (opacity_ >= 1.0) {
        // Stopped before the signal, so a slot that calls startFade again keeps its timer running.
        timer_.stop();
        emit totallyVisible();
    }
}

void FadingLabel::applyColor()
{
    QPalette pal = palette();
    QColor c = color_;
    c.setAlphaF(opacity_);
    pal.setColor(QPalette::WindowText, c);
    setPalette(pal);
}
