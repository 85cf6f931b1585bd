#pragma once
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

// A label whose text fades in from the background colour over a given time, by the clock:
// a fade that was not repainted for a while (the program was busy) goes on where the clock
// stands. Emits totallyVisible when the fade has ended.
class FadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FadingLabel(QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void startFade(int durationMs);
    qreal opacity() const { return opacity_; }
    // Whether the text has become fully visible.
    bool totallyShown() const { return opacity_ >= 1.0; }

signals:
    void totallyVisible();

private:
    void step();
    void applyColor();

    QTimer timer_;
    QElapsedTimer clock_;
    QColor color_ = Qt::white;
    qreal opacity_ = 0.0;
    int durationMs_ = 0;
};
