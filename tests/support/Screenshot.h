#pragma once
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace testsupport {

// Saves what a shown window looks like as dir/name: taken from the screen on a real display
// (frames and all that is drawn over it), else from the widget's own drawing.
inline bool saveScreenshot(QWidget* window, const QString& dir, const QString& name)
{
    QImage picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        picture = window->screen()
                      ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
                      .toImage();
    else
        picture = window->grab().toImage();
    return picture.save(QDir(dir).filePath(name));
}

} // namespace testsupport
