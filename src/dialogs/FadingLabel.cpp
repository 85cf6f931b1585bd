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
    increment_ = durationMs > 0 ? qreal(timer_.interval()) / durationMs : 1.0;
    applyColor();
    timer_.start();
}

void FadingLabel::step()
{
    opacity_ = qMin<qreal>(1.0, opacity_ + increment_);
    applyColor();
    if (opacity_ >= 1.0) {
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
