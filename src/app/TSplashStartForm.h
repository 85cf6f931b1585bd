#pragma once
#include <QImage>
#include <functional>
#include <QWidget>

class FadingLabel;
class QLabel;

// The start-up splash: a borderless black window with a fading title, a picture that
// dissolves from the normal picture to a coloured one and back, and a fading credit line.
class TSplashStartForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashStartForm(QWidget* parent = nullptr);

    // Picks the colour at random, shows the splash and runs both dissolves, processing
    // pending events after every step.
    void showAndDissolve();

    // The dissolve from `from` to `to` in about 2000 steps: each step changes
    // width*height/2000 pixels in random order, the remainder last; after every step
    // `afterStep` runs (repaint and message pump).
    static void dissolve(QImage& picture, const QImage& to, const std::function<void()>& afterStep);

private:
    void AHMFadingLabel1TotallyVisible();

    FadingLabel* topLabel_;
    FadingLabel* bottomLabel_;
    QLabel* picture_;
    QImage shown_;
};
