#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Dates, times and numbers are expected as the C locale writes them, in UTC, whatever
    // the machine's settings.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "UTC0");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
