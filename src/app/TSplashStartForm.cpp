/*
 * Shows a small black window whose picture dissolves pixel by pixel into a coloured one and back
 * while two labels fade in, one after the other. showAndDissolve starts it all and runs both
 * dissolves before it returns, handling events between steps so that the fades go on meanwhile.
 * The labels form a chain of signals: the first one's end starts the second, whose end sets
 * labelsDone_ after a short hold. finish comes after showAndDissolve and waits for that flag in an
 * event loop of its own.
 */
#include "app/TSplashStartForm.h"

#include "dialogs/FadingLabel.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {
constexpr int DissolveSteps = 2000;

QImage splashPicture(const char* name)
{
    // In a 32-bit format setPixel takes a colour; in a palette image it would take an index. A
    // picture that cannot be loaded stays null.
    return QImage(QStringLiteral(":/splash/%1.png").arg(QLatin1String(name))).convertToFormat(QImage::Format_RGB32);
}
} // namespace

TSplashStartForm::TSplashStartForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // Closing deletes the object, so it must be created with new, and a pointer kept past finish
    // has to be a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(162, 263);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setBold(true);
    bold.setPixelSize(13);

    topLabel_ = new FadingLabel(this);
    topLabel_->setText(QStringLiteral("Reelcaster"));
    topLabel_->setFont(bold);
    topLabel_->setAlignment(Qt::AlignCenter);
    topLabel_->setGeometry(0, 4, 162, 18);

    picture_ = new QLabel(this);
    picture_->setGeometry(27, 25, 102, 211);

    bold.setPixelSize(10);
    bottomLabel_ = new FadingLabel(this);
    bottomLabel_->setText(QStringLiteral("your demos, on the big screen"));
    bottomLabel_->setFont(bold);
    bottomLabel_->setAlignment(Qt::AlignCenter);
    bottomLabel_->setGeometry(0, 240, 162, 18);

    topLabel_->setObjectName(QStringLiteral("AHMFadingLabel1"));
    bottomLabel_->setObjectName(QStringLiteral("AHMFadingLabel2"));
    connect(topLabel_, &FadingLabel::totallyVisible, this, &TSplashStartForm::AHMFadingLabel1TotallyVisible);
    connect(bottomLabel_, &FadingLabel::totallyVisible, this, &TSplashStartForm::AHMFadingLabel2TotallyVisible);
}

void TSplashStartForm::AHMFadingLabel1TotallyVisible() { bottomLabel_->startFade(1500); }

void TSplashStartForm::AHMFadingLabel2TotallyVisible()
{
    // With this as the context, the timer is dropped if the splash is destroyed during the hold.
    QTimer::singleShot(CreditHoldMs, this, [this] {
        labelsDone_ = true;
        emit labelsHaveRun();
    });
}

void TSplashStartForm::finish()
{
    // Closed from elsewhere meanwhile (the window manager's close), the splash is gone: the
    // wait ends with it.
    const QPointer<TSplashStartForm> self(this);
    // The flag is set before the signal is sent and both happen on this thread, so a wait begun
    // here cannot miss it.
    if (started_ && !labelsDone_) {
        QEventLoop wait;
        connect(this, &TSplashStartForm::labelsHaveRun, &wait, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (self)
        close();
}

void TSplashStartForm::dissolve(QImage& picture, const QImage& to, const std::function<void()>& afterStep)
{
    const int width = std::min(picture.width(), to.width());
    const int height = std::min(picture.height(), to.height());
    // Only the area common to both pictures changes. At 102 by 211 that is 21522 pixels: 10 in
    // each of 2000 steps, then the last 1522 at once.
    const int total = width * height;
    std::vector<int> order(static_cast<std::size_t>(total));
    std::iota(order.begin(), order.end(), 0);
    // The shuffled list holds each pixel once, so at the end the whole common area equals the
    // target.
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    const int perStep = total / DissolveSteps;
    int done = 0;
    auto change = [&](int count) {
        for (int i = 0; i < count; ++i, ++done) {
            // Pixels are numbered row by row: at width 102, number 250 is column 46 of row 2.
            const int p = order[static_cast<std::size_t>(done)];
            picture.setPixel(p % width, p / width, to.pixel(p % width, p / width));
        }
        afterStep();
    };
    for (int step = 0; step < DissolveSteps && perStep > 0; ++step)
        change(perStep);
    // Under 2000 pixels perStep is 0, the loop is skipped and everything changes here in one step.
    // Null pictures give a total of 0, and afterStep never runs.
    if (done < total)
        change(total - done);
}

void TSplashStartForm::showAndDissolve()
{
    const QImage normal = splashPicture("CRASHNORMAL");
    static const char* const colours[] = {"CRASHBLUE", "CRASHRED", "CRASHGREEN"};
    static const QColor labelColours[] = {QColor(0, 0, 0xFF), QColor(0xFF, 0, 0), QColor(0, 0x80, 0)};
    // One number picks both the picture and the label colour, so the two arrays must keep the same
    // order and the bound must equal their length.
    const int pick = QRandomGenerator::global()->bounded(3);
    const QImage coloured = splashPicture(colours[pick]);
    topLabel_->setTextColor(labelColours[pick]);
    bottomLabel_->setTextColor(labelColours[pick]);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The copy shares its pixels with normal until the first setPixel detaches it, so normal stays
    // intact as the second dissolve's target.
    shown_ = normal;
    picture_->setPixmap(QPixmap::fromImage(shown_));
    show();
    started_ = true;
    topLabel_->startFade(1200);
    // Brings the window onto the screen before the dissolves occupy this thread.
    repaint();
    QApplication::processEvents();

    auto afterStep = [this] {
        picture_->setPixmap(QPixmap::fromImage(shown_));
        picture_->repaint();
        QApplication::processEvents();
    };
    // dissolve alters shown_ in place and afterStep draws that same member; the second call starts
    // from what the first one left.
    dissolve(shown_, coloured, afterStep);
    dissolve(shown_, normal, afterStep);
}
