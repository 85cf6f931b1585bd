#include "app/TForm1.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widgets need a QApplication. ctest runs the tests with QT_QPA_PLATFORM=offscreen; the
// test listing (and a plain run) gets the same when nothing else is asked for.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(TForm1::interfaceFont()); // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
