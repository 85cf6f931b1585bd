#pragma once
// Window tests run on a real X display (./test.sh starts one).
#include <QGuiApplication>
#include <gtest/gtest.h>

// Skips the running test when the application is not on an X display.
#define REELCASTER_NEED_X_DISPLAY()                                                                     \
    do {                                                                                                \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                                    \
            GTEST_SKIP() << "no X display: set REELCASTER_TEST_DISPLAY (./test.sh does)";               \
    } while (false)
