#include "app/TForm1.h"
#include "media/SoundVol.h"
#include "platform/Pump.h"
#include "window/X11Display.h"

#include <QApplication>
#include <memory>
#include <gtest/gtest.h>

// With REELCASTER_TEST_DISPLAY the tests run on that X11 display (xcb); the display has no
// window manager, so before Qt connects the root window is made to announce the frame
// extents property as a window manager does (X11Display). Without a display everything runs
// offscreen and the tests that need the display skip.
int main(int argc, char** argv)
{
    const QByteArray display = qgetenv("REELCASTER_TEST_DISPLAY");
    std::unique_ptr<x11test::FrameExtentsAnnouncement> announced;
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        announced = std::make_unique<x11test::FrameExtentsAnnouncement>(display);
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The main window keeps the master volume in memory here: no sound server needed.
    setMixerDevice({}, {});
    QApplication::setFont(TForm1::interfaceFont()); // as the program does
    // Long operations (fades, extractions) hand pending events on, as in the program.
    platform::setMessagePump([] { QCoreApplication::processEvents(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
