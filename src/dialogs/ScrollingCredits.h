#pragma once
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// A panel whose lines of text scroll upward continuously, one pixel per step, and start over
// below the panel after the last line has left it. A glyph (a picture) is drawn centred at the
// top of the scrolling block, above the first line. Colours come from the palette (Window for
// the background, WindowText for the text); the font is the widget's.
class ScrollingCredits : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingCredits(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QStringList lines() const { return lines_; }
    void setGlyph(const QPixmap& glyph);
    // The time between two steps; scrolling runs while the panel is shown.
    void setStepInterval(int ms) { timer_.setInterval(ms); }
    int stepInterval() const { return timer_.interval(); }

    // Pixels scrolled since the last start-over.
    int offset() const { return offset_; }
    // Height of the block that scrolls: the glyph and every line.
    int blockHeight() const;
    // The y, in panel coordinates, at which line `index` is drawn (its top).
    int lineTop(int index) const;
    // Advances by one pixel; the timer calls it.
    void step();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int lineHeight() const;

    QStringList lines_;
    QPixmap glyph_;
    QTimer timer_;
    int offset_ = 0;
};
