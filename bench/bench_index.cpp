// The collection index against the bare read loop (walk the tree; open, read 1000 bytes and
// close every demo) over the same tree in the same run; the counter "ratio" is ours / bare.
//   Catalogue/full: today's build without the index (reference).
//   Catalogue/index: the rows the index holds for the names the folders list, no file looked
//     at (what a window shows at once).
//   Catalogue/verified: every identity checked (one stat per file), nothing changed.
//   Catalogue/verified_1pct: the same after touching 1 % of the files (read again).
// The tree: REELCASTER_BENCH_DEMOS demos (default 100,000) in folders of 200, generated .dm3
// files of a few KB; REELCASTER_BENCH_ITERATIONS builds of each (default 3; more for a
// profile, where the tree's making would otherwise weigh most).
//   FirstFullIndexing: the first indexing (catalogue rows, full reads, everything kept) of
// real-size demos (links to the fixture recordings of 50 KB and more, REELCASTER_BENCH_REAL
// of them, default 10,000) against the plain full read of the same files (read whole and
// decoded, nothing kept); "throughput" is plain time / indexing time (goal at least 0.8).
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "index/CollectionIndex.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "platform/DirectoryListing.h"
#include "support/DemoWriter.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using benchsupport::readHeadsPlainly;
using benchsupport::secondsOf;

// Wall and processor seconds of a piece of work: on a machine shared with other work the
// processor time says what the work itself costs.
struct Cost {
    double wall = 0, cpu = 0;
};
void measure(Cost& cost, const std::function<void()>& work)
{
    timespec a{}, b{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    cost.wall += secondsOf(work);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    cost.cpu += double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
}

int countFromEnvironment(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The generated tree, made once per process: folders of 200 demos.
struct DemoTree {
    QTemporaryDir dir;
    QString root;
    QStringList files;
};

DemoTree& demoTree()
{
    static std::unique_ptr<DemoTree> tree;
    if (!tree) {
        tree = std::make_unique<DemoTree>();
        tree->root = tree->dir.path() + QStringLiteral("/demos");
        const int count = countFromEnvironment("REELCASTER_BENCH_DEMOS", 100000);
        const QList<QByteArray> maps = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
        QList<QByteArray> samples;
        for (int i = 0; i < 10; ++i)
            samples << demowriter::typicalDemo(maps[i % maps.size()], i % 5, {"^1Red Player", "Blue"}, 1500 + 400 * i);
        for (int i = 0; i < count; ++i) {
            const QString folder = tree->root + QStringLiteral("/folder%1").arg(i / 200);
            if (i % 200 == 0)
                QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/demo %1.dm3").arg(i);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(samples[i % samples.size()]);
            tree->files << path;
        }
    }
    return *tree;
}

enum Mode { Full, FromIndex, Verified, VerifiedAfterTouch };

void BM_Catalogue(benchmark::State& state)
{
    const Mode mode = Mode(state.range(0));
    DemoTree& tree = demoTree();
    QTemporaryDir indexDir;
    QString message;
    auto index = demoindex::CollectionIndex::open(indexDir.filePath(QStringLiteral("index.sqlite")), message);
    Catalogue list;
    QThread::msleep(150); // the files' stamps old enough to be trusted
    demoindex::BuildIndexedCatalogue(list, tree.root, {}, *index, demoindex::Trust::Verify);
    // Opening the index again: the schema and a quick check of every page.
    index.reset();
    const double openSeconds = secondsOf([&] {
        index = demoindex::CollectionIndex::open(indexDir.filePath(QStringLiteral("index.sqlite")), message);
    });
    const double indexMB = double(QFileInfo(indexDir.filePath(QStringLiteral("index.sqlite"))).size()) / 1e6;
    readHeadsPlainly(tree.root, 1000); // warm the cache

    int round = 0;
    Cost ours, plain;
    demoindex::BuildCounts counts;
    for (auto _ : state) {
        if (mode == VerifiedAfterTouch) {
            // 1 % of the files get a new modification time.
            ++round;
            const timespec times[2] = {{1600000000 + round * 10, 0}, {1600000000 + round * 10, 0}};
            for (qsizetype i = 0; i < tree.files.size(); i += 100)
                ::utimensat(AT_FDCWD, QFile::encodeName(tree.files[i]).constData(), times, 0);
        }
        measure(ours, [&] {
            switch (mode) {
            case Full: BuildCatalogue(list, tree.root, QStringList{}); break;
            case FromIndex:
                demoindex::BuildIndexedCatalogue(list, tree.root, {}, *index, demoindex::Trust::Listing, &counts);
                break;
            default:
                demoindex::BuildIndexedCatalogue(list, tree.root, {}, *index, demoindex::Trust::Verify, &counts);
            }
        });
        measure(plain, [&] { benchmark::DoNotOptimize(readHeadsPlainly(tree.root, 1000)); });
    }
    const double n = double(state.iterations());
    static const char* const labels[] = {"full build", "from the index", "verified", "verified, 1% touched"};
    state.SetLabel(labels[mode]);
    state.counters["rows"] = list.size();
    state.counters["read"] = double(counts.read);
    state.counters["ours_ms"] = 1000 * ours.wall / n;
    state.counters["bare_ms"] = 1000 * plain.wall / n;
    state.counters["ratio"] = ours.wall / plain.wall;
    state.counters["cpu_ratio"] = ours.cpu / plain.cpu;
    state.counters["open_ms"] = 1000 * openSeconds;
    state.counters["index_MB"] = indexMB;
}
BENCHMARK(BM_Catalogue)
    ->Arg(Full)
    ->Arg(FromIndex)
    ->Arg(Verified)
    ->Arg(VerifiedAfterTouch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(countFromEnvironment("REELCASTER_BENCH_ITERATIONS", 3));

// Links to the fixture recordings of 50 KB and more under varied names, in folders of 200.
QString realTree(int count, qint64& bytes)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static qint64 total = 0;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QStringList sources;
        for (const QFileInfo& f : QDir(testsupport::fixtureFolder("demos")).entryInfoList(QDir::Files))
            if (f.size() >= 50000 && demoformat::IsDemoName(f.fileName()))
                sources << f.absoluteFilePath();
        for (int i = 0; i < count && !sources.isEmpty(); ++i) {
            const QString folder = dir->path() + QStringLiteral("/f%1").arg(i / 200);
            if (i % 200 == 0)
                QDir().mkpath(folder);
            const QFileInfo source(sources[i % sources.size()]);
            const QString name = QStringLiteral("%1 %2").arg(i).arg(source.fileName());
            if (::link(QFile::encodeName(source.absoluteFilePath()).constData(),
                       QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0)
                QFile::copy(source.absoluteFilePath(), folder + QLatin1Char('/') + name);
            total += source.size();
        }
    }
    bytes = total;
    return dir->path();
}

// The plain full read of every demo below root: read whole and decoded, nothing kept.
std::int64_t readAllPlainly(const QString& root)
{
    std::int64_t durations = 0;
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        platform::listDirectory(dir, [&](const platform::DirEntry& e) {
            const QString path = dir + QLatin1Char('/') + e.name;
            if (e.isDirectory) {
                walk(path);
            } else if (demoformat::IsDemoName(e.name)) {
                demoindex::DemoContent c;
                demoindex::Stamp stamp;
                demoindex::ReadDiskDemo(path, c, stamp);
                durations += c.durationMs;
            }
        });
    };
    walk(root);
    return durations;
}

void BM_FirstFullIndexing(benchmark::State& state)
{
    if (!QFileInfo(testsupport::fixtureFolder("demos")).isDir()) {
        state.SkipWithError("the fixture recordings are missing");
        return;
    }
    qint64 bytes = 0;
    const QString root = realTree(countFromEnvironment("REELCASTER_BENCH_REAL", 10000), bytes);
    readAllPlainly(root); // warm the cache
    Cost ours, plain;
    demoindex::FullReadCounts reads;
    for (auto _ : state) {
        QTemporaryDir indexDir;
        QString message;
        auto index = demoindex::CollectionIndex::open(indexDir.filePath(QStringLiteral("index.sqlite")), message);
        measure(ours, [&] {
            Catalogue list;
            demoindex::BuildIndexedCatalogue(list, root, {}, *index, demoindex::Trust::Verify);
            reads = demoindex::ReadPendingDemos(*index, root, {});
        });
        index.reset();
        measure(plain, [&] { benchmark::DoNotOptimize(readAllPlainly(root)); });
    }
    const double n = double(state.iterations());
    state.counters["demos"] = double(reads.read + reads.partial + reads.unreadable);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["ours_s"] = ours.wall / n;
    state.counters["plain_s"] = plain.wall / n;
    state.counters["ours_MBps"] = double(bytes) / 1e6 / (ours.wall / n);
    state.counters["plain_MBps"] = double(bytes) / 1e6 / (plain.wall / n);
    state.counters["throughput"] = plain.wall / ours.wall;
    state.counters["cpu_throughput"] = plain.cpu / ours.cpu;
}
BENCHMARK(BM_FirstFullIndexing)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    platform::settleTimeZone(); // as the program does at start
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
