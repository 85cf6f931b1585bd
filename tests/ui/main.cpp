#include <QApplication>
#include <gtest/gtest.h>

// Widgets need a QApplication; ctest runs this with QT_QPA_PLATFORM=offscreen.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
