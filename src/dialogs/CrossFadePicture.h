#pragma once
#include <QImage>
#include <QWidget>

// A picture that changes to the next by a cross-fade: the old picture fades out while the new
// one fades in, by the clock. The fade runs inside fadeTo, which raises BusyCount for its
// length and pumps the message loop between frames (so the window stays alive and cannot be
// closed underneath it). A fadeTo that arrives during a fade takes over: the fade goes on from
// what is on screen towards the newest picture. The picture is drawn scaled to the widget, or
// at its own size at the top left when scaling is off.
class CrossFadePicture : public QWidget {
    Q_OBJECT
public:
    explicit CrossFadePicture(QWidget* parent = nullptr);

    // Shows a picture at once.
    void setPicture(const QImage& picture);
    // The picture shown, or being faded to.
    QImage picture() const { return to_; }
    // Cross-fades to `next` over `durationMs`; returns when the fade has ended.
    void fadeTo(const QImage& next, int durationMs);
    bool fading() const { return fading_; }
    // How far the fade has come, 0 to 1 (1 when no fade runs).
    qreal progress() const { return progress_; }

    void setScaledContents(bool scaled);
    bool scaledContents() const { return scaled_; }

signals:
    // Each frame of a fade has been drawn; progress() tells how far.
    void frameShown();
    void fadeFinished();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawPicture(QPainter& p, const QImage& picture);

    QImage from_;
    QImage to_;
    qreal progress_ = 1.0;
    bool fading_ = false;
    bool restart_ = false;
    int restartDuration_ = 0;
    bool scaled_ = true;
};
