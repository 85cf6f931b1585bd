#include "media/SoundVol.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Widgets run offscreen; the game link's X11 side talks to the display of
// REELCASTER_TEST_DISPLAY (else DISPLAY) itself. HOME is a fresh folder, so the engines'
// default home folders searched for the command pipe are the test's own.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsEmpty("REELCASTER_TEST_DISPLAY"))
        qputenv("DISPLAY", qgetenv("REELCASTER_TEST_DISPLAY"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The main window reads and writes the master volume; these tests keep it in memory, so
    // they need no sound server and leave the real mixer to the media tests.
    setMixerDevice({}, {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
