#pragma once
#include <QLabel>
#include <QTimer>

// A label whose text fades in from the background colour; emits totallyVisible when the
// fade has ended.
class FadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FadingLabel(QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void startFade(int durationMs);
    qreal opacity() const { return opacity_; }

signals:
    void totallyVisible();

private:
    void step();
    void applyColor();

    QTimer timer_;
    QColor color_ = Qt::white;
    qreal opacity_ = 0.0;
    qreal increment_ = 0.05;
};
