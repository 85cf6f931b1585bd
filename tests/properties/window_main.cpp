#include "app/TForm1.h"
#include "media/SoundVol.h"

#include <QApplication>
#include <gtest/gtest.h>

// The properties windows need a QApplication. ctest runs the tests with QT_QPA_PLATFORM=offscreen; the
// test listing (and a plain run) gets the same when nothing else is asked for.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The main window reads and writes the master volume; these tests keep it in memory, so
    // they need no sound server and leave the real mixer to the media tests.
    setMixerDevice({}, {});
    QApplication::setFont(TForm1::interfaceFont()); // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
