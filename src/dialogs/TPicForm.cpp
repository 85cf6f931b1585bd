/*
 * Shows an image in a borderless window that stays on top, sized to the image and centred on the
 * primary screen. The dialog filters the picture label's events to turn a left press there into
 * closing.
 */
#include "dialogs/TPicForm.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

TPicForm::TPicForm(const QImage& picture, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PicForm"));
    const QSize size = picture.size();
    // A 640 x 480 picture gives a 652 x 492 window, with 5 pixels left and above it and 7 right
    // and below.
    setFixedSize(size.width() + 12, size.height() + 12);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(rect());
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(3);

    Image1 = new QLabel(Panel1);
    Image1->setGeometry(5, 5, size.width(), size.height());
    Image1->setPixmap(QPixmap::fromImage(picture));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TPicForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Deletion is deferred to the event loop, so the objects still exist while this handler
        // returns.
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
