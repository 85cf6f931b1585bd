// The level-shot search of a custom map over 2,000 paks, against the least a search that
// reads the paks must do: list the pak folder, open every pak, walk its central directory
// with our reader and close it ("walk"). Measured in the same run, turn about:
//   first: the first opening (kept directories forgotten, then FindLevelShot);
//   later: a later opening (FindLevelShot again, directories kept).
// Cases: "none" (no pak holds the shot) and "last" (only the last pak listed holds it).
// Counters: walk_ms, first_ms, later_ms, first_ratio = first / walk (goal: at most 1.2),
// later_ratio = later / walk (goal: at most 0.2); stat_ms is the floor of a later opening
// that looks at every pak once (list the folder, one stat per pak).
#include "pak/ZipRead.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStamp.h"
#include "properties/LevelShotSearch.h"
#include "support/ZipWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

constexpr int PakCount = 2000;

std::string pakBytes(int i, bool withShot)
{
    testsupport::ZipWriter zip;
    auto add = [&zip](std::string name, std::string data, int method) {
        testsupport::ZipMember m;
        m.name = std::move(name);
        m.data = std::move(data);
        m.method = method;
        zip.add(m);
    };
    const std::string map = "map" + std::to_string(i);
    add("maps/" + map + ".bsp", std::string(2000 + i % 500, 'b'), 8);
    add("scripts/" + map + ".shader", map + "/floor\n{\n\tsurfaceparm nomarks\n}\n", 8);
    for (int t = 0; t < 4; ++t)
        add("textures/" + map + "/wall" + std::to_string(t) + ".tga", std::string(600, char('a' + t)), 0);
    if (withShot) {
        QImage image(128, 96, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        add("levelshots/custom.jpg", jpeg.toStdString(), 0);
    }
    return zip.bytes();
}

// A game folder whose base folder holds PakCount paks; the last one listed holds
// levelshots/custom.jpg. Made once per process.
const AppPaths& installation()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static AppPaths paths;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        paths.GameDir = dir->filePath(QStringLiteral("game"));
        paths.AppDir = dir->path();
        paths.deriveFromGameDir();
        QDir().mkpath(paths.BaseDir);
        for (int i = 0; i < PakCount; ++i) {
            QFile f(paths.BaseDir + QStringLiteral("/map%1.pk3").arg(i));
            const std::string bytes = pakBytes(i, false);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
                throw std::runtime_error("cannot write the paks");
        }
        QString last;
        platform::listDirectory(paths.BaseDir, [&last](const platform::DirEntry& e) { last = e.name; });
        QFile f(paths.BaseDir + QLatin1Char('/') + last);
        const std::string bytes = pakBytes(last.mid(3).chopped(4).toInt(), true);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw std::runtime_error("cannot write the last pak");
        f.close();
        // Let the files' times age past the step in which a change could hide, as an
        // installation's paks have.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return paths;
}

// The reference: list the folder, walk every pak's central directory, close.
int walkEveryPak(const QString& folder)
{
    QStringList paks;
    platform::listDirectory(folder, [&paks](const platform::DirEntry& e) {
        if (!e.isDirectory && e.name.endsWith(QLatin1String(".pk3")))
            paks << e.name;
    });
    int members = 0;
    for (const QString& name : paks) {
        PakCursor cursor;
        for (int code = GetFirstInPak(folder + QLatin1Char('/') + name, cursor); code == 0; code = GetNextInPak(cursor))
            ++members;
        ClosePakCursor(cursor);
    }
    return members;
}

// The floor of a later opening: list the folder and look at every pak once.
int statEveryPak(const QString& folder)
{
    int regular = 0;
    platform::listDirectory(folder, [&](const platform::DirEntry& e) {
        platform::FileStamp stamp;
        if (!e.isDirectory && e.name.endsWith(QLatin1String(".pk3"))
            && platform::stampOf(folder + QLatin1Char('/') + e.name, stamp))
            regular += stamp.regular;
    });
    return regular;
}

double msOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void searchAgainstWalk(benchmark::State& state, const QString& map, bool expectFound)
{
    const AppPaths& paths = installation();
    auto search = [&] {
        QImage picture;
        QString pak;
        if (properties::FindLevelShot(paths, map, QStringLiteral("-1"), picture, pak) != expectFound)
            throw std::runtime_error("unexpected search result");
    };
    walkEveryPak(paths.BaseDir); // warm the file system's caches
    double walk = 0, first = 0, later = 0, stat = 0;
    for (auto _ : state) {
        walk += msOf([&] { benchmark::DoNotOptimize(walkEveryPak(paths.BaseDir)); });
        first += msOf([&] {
            properties::ForgetPakDirectories();
            search();
        });
        later += msOf(search);
        stat += msOf([&] { benchmark::DoNotOptimize(statEveryPak(paths.BaseDir)); });
    }
    const double n = double(state.iterations());
    state.counters["walk_ms"] = walk / n;
    state.counters["first_ms"] = first / n;
    state.counters["later_ms"] = later / n;
    state.counters["stat_ms"] = stat / n;
    state.counters["first_ratio"] = first / walk;
    state.counters["later_ratio"] = later / walk;
}

void BM_LevelShotNone(benchmark::State& state) { searchAgainstWalk(state, QStringLiteral("nowhere"), false); }
void BM_LevelShotLast(benchmark::State& state) { searchAgainstWalk(state, QStringLiteral("custom"), true); }

BENCHMARK(BM_LevelShotNone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LevelShotLast)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
