#include "dialogs/CrossFadePicture.h"

#include "platform/BusyCount.h"
#include "platform/Pump.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QThread>

CrossFadePicture::CrossFadePicture(QWidget* parent) : QWidget(parent) {}

void CrossFadePicture::setPicture(const QImage& picture)
{
    if (fading_) { // a running fade ends on this picture without further fading
        from_ = picture;
        to_ = picture;
        restart_ = true;
        restartDuration_ = 0;
        return;
    }
    from_ = QImage();
    to_ = picture;
    progress_ = 1.0;
    update();
}

void CrossFadePicture::setScaledContents(bool scaled)
{
    scaled_ = scaled;
    update();
}

void CrossFadePicture::fadeTo(const QImage& next, int durationMs)
{
    if (fading_) {
        // The running fade takes over: it starts again from the newer picture it had reached.
        from_ = progress_ < 0.5 ? from_ : to_;
        to_ = next;
        restart_ = true;
        restartDuration_ = durationMs;
        return;
    }
    BusyGuard busy;
    const QPointer<CrossFadePicture> self(this);
    fading_ = true;
    from_ = to_;
    to_ = next;
    int duration = qMax(0, durationMs);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        progress_ = duration > 0 ? qMin<qreal>(1.0, qreal(clock.elapsed()) / duration) : 1.0;
        repaint();
        emit frameShown();
        if (!self)
            return; // the widget went away while the loop was pumped
        if (progress_ >= 1.0 && !restart_)
            break;
        platform::pumpMessages();
        if (!self)
            return;
        if (restart_) {
            restart_ = false;
            duration = qMax(0, restartDuration_);
            clock.restart();
            continue;
        }
        QThread::msleep(10);
    }
    from_ = QImage();
    progress_ = 1.0;
    fading_ = false;
    update();
    emit fadeFinished();
}

void CrossFadePicture::drawPicture(QPainter& p, const QImage& picture)
{
    if (picture.isNull())
        return;
    if (scaled_)
        p.drawImage(rect(), picture);
    else
        p.drawImage(QPoint(0, 0), picture);
}

void CrossFadePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (fading_ && progress_ < 1.0) {
        // The old picture whole, the new one over it by the progress: their shares add up
        // to 1 at every point of the fade.
        drawPicture(p, from_);
        p.setOpacity(progress_);
    }
    drawPicture(p, to_);
}
