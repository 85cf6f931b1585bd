#include <QCoreApplication>
#include <gtest/gtest.h>

// Under AddressSanitizer an allocation that cannot be served returns null, as it does
// without it: the full read's "Memory Allocation Error" path is tested with a huge demo.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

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
