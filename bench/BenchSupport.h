#pragma once
#include "catalogue/Catalogue.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Helpers the benchmarks share: a stopwatch and the plain reference reads they compare with.
namespace benchsupport {

// The reference of the window benchmarks: milliseconds to copy every catalogue row into a
// plain std::vector (the least a fill of the Demo List must do).
inline double copyRowsMilliseconds()
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<DemoEntry> plain;
    plain.reserve(std::size_t(AllDemosList.size()));
    for (int i = 0; i < AllDemosList.size(); ++i)
        plain.push_back(AllDemosList.at(i));
    benchmark::DoNotOptimize(plain.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Wall-clock seconds a piece of work takes.
inline double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference of the catalogue benchmarks: walk the tree and read the first `bytes` bytes of
// every regular file, one open, one read and one close each. Returns the bytes read.
inline std::size_t readHeadsPlainly(const QString& root, std::size_t bytes)
{
    std::size_t total = 0;
    std::vector<char> buffer(bytes);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.toStdString())) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        if (got > 0)
            total += static_cast<std::size_t>(got);
    }
    return total;
}

} // namespace benchsupport
