#pragma once
// Real mouse and keyboard input on the test display: xdotool sends it through the X server
// (XTest), so it reaches the program as a user's input does, through the window system's
// event queue, pointer grabs and drag and drop included.
#include "window/NeedDisplay.h"

#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <memory>

namespace realinput {

inline bool available() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

// Runs xdotool and waits for it WITHOUT handling events meanwhile: what it types waits in the
// event queue and reaches the program at once afterwards, as from a fast typist.
inline bool queue(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Starts xdotool and returns at once; done runs from the event loop when it has ended.
inline void start(const QStringList& args, const std::function<void()>& done)
{
    auto* p = new QProcess;
    QObject::connect(p, &QProcess::finished, p, [p, done] {
        done();
        p->deleteLater();
    });
    p->start(QStringLiteral("xdotool"), args);
}

// Runs xdotool while events are handled (a drag runs its own event loop inside them);
// false when it did not end.
inline bool runLive(const QStringList& args)
{
    const auto finished = std::make_shared<bool>(false);
    start(args, [finished] { *finished = true; });
    return QTest::qWaitFor([&] { return *finished; }, 30000);
}

inline QStringList moveTo(const QPoint& at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

// A drag with the left button from one point of the screen to another in small steps, as a
// hand does it. over runs while the button is still held over the target (the drag picture
// shows there); the button is released after it. False when xdotool did not end.
inline bool drag(const QPoint& from, const QPoint& to, const std::function<void()>& over = {})
{
    QStringList press = moveTo(from);
    press << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousedown") << QStringLiteral("1")
          << QStringLiteral("sleep") << QStringLiteral("0.2");
    constexpr int steps = 10;
    for (int s = 1; s <= steps; ++s)
        press << moveTo(from + (to - from) * s / steps) << QStringLiteral("sleep") << QStringLiteral("0.05");
    press << QStringLiteral("sleep") << QStringLiteral("0.2");
    const auto released = std::make_shared<bool>(false);
    start(press, [over, released] {
        // Inside the drag's own event loop: the button is still down over the target.
        if (over)
            over();
        start({QStringLiteral("mouseup"), QStringLiteral("1")}, [released] { *released = true; });
    });
    if (!QTest::qWaitFor([&] { return *released; }, 30000))
        return false;
    QTest::qWait(200); // the drop's refills and layouts
    return true;
}

// A click; the next press comes after the double-click interval.
inline bool click(const QPoint& at)
{
    if (!runLive(moveTo(at) << QStringLiteral("click") << QStringLiteral("1")))
        return false;
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    return true;
}

} // namespace realinput

// Skips the running test without a real X display or without xdotool.
#define REELCASTER_NEED_REAL_INPUT()                                                                    \
    do {                                                                                                \
        REELCASTER_NEED_X_DISPLAY();                                                                    \
        if (!::realinput::available())                                                                  \
            GTEST_SKIP() << "xdotool is not installed";                                                 \
    } while (false)
