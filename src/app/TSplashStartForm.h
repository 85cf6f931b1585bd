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

    // Closes the splash once its labels have run: the title's fade, then the credit line's
    // fade and a moment to read it. Events are processed while it waits (the fades run by
    // the clock, so start-up work done meanwhile counts). Closes at once when the splash
    // was never shown.
    void finish();

    // The fades have run and the credit line has been shown for its moment.
    bool labelsDone() const { return labelsDone_; }

    // How long the credit line stays fully visible before the splash may close.
    static constexpr int CreditHoldMs = 500;

signals:
    void labelsHaveRun();

private:
    void AHMFadingLabel1TotallyVisible();
    void AHMFadingLabel2TotallyVisible();

    FadingLabel* topLabel_;
    FadingLabel* bottomLabel_;
    QLabel* picture_;
    QImage shown_;
    bool started_ = false;
    bool labelsDone_ = false;
};
