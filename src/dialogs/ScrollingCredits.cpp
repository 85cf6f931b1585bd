/*
 * Scrolls a picture and lines of text up the widget. The timer calls step, which advances offset_
 * and requests a repaint, and paintEvent places everything from offset_. Showing and hiding the
 * widget start and stop the timer, so the position is kept while it is hidden.
 */
#include "dialogs/ScrollingCredits.h"

#include <QFontMetrics>
#include <QPainter>

ScrollingCredits::ScrollingCredits(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, &ScrollingCredits::step);
}

void ScrollingCredits::setLines(const QStringList& lines)
{
    lines_ = lines;
    offset_ = 0;
    update();
}

void ScrollingCredits::setGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

int ScrollingCredits::lineHeight() const
{
    return qMax(1, QFontMetrics(font()).lineSpacing());
}

int ScrollingCredits::blockHeight() const
{
    return glyph_.height() + int(lines_.size()) * lineHeight();
}

int ScrollingCredits::lineTop(int index) const
{
    // The block enters from the bottom edge and moves up by one pixel per step.
    return height() - offset_ + glyph_.height() + index * lineHeight();
}

void ScrollingCredits::step()
{
    // Starts over once the whole block has left the top edge.
    if (++offset_ > height() + blockHeight())
        offset_ = 0;
    update();
}

void ScrollingCredits::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const int top = height() - offset_;
    if (!glyph_.isNull())
        p.drawPixmap((width() - glyph_.width()) / 2, top, glyph_);
    const int lh = lineHeight();
    for (int i = 0; i < lines_.size(); ++i) {
        const int y = lineTop(i);
        // Lines wholly outside the panel are not drawn.
        if (y + lh < 0 || y > height())
            continue;
        p.drawText(QRect(0, y, width(), lh), Qt::AlignHCenter | Qt::AlignTop, lines_.at(i));
    }
}

void ScrollingCredits::showEvent(QShowEvent*)
{
    timer_.start();
}

void ScrollingCredits::hideEvent(QHideEvent*)
{
    timer_.stop();
}
