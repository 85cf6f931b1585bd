#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program's windows run offscreen; the engine opens its window on the display of
// REELCASTER_TEST_DISPLAY (else DISPLAY). HOME is a fresh folder.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsEmpty("REELCASTER_TEST_DISPLAY"))
        qputenv("DISPLAY", qgetenv("REELCASTER_TEST_DISPLAY"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
