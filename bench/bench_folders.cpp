// Start-up's node work (seed ROOT.node when missing, then the sync) against the catalogue
// build that start-up runs just before it, on the same installation in the same run:
// 45,000 demo files in 200 sub-directories plus 5 paks holding 5,000 demo members, with
// the keys spread over 200 node files (a few stale lines and unlisted demos included).
// Counters: build_ms, sync_ms, sync/build ratio (goal: well below 1) and ns per key.
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "folders/NodeUtil.h"
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using benchsupport::secondsOf;

constexpr int DiskDemos = 45000;
constexpr int PakCount = 5;
constexpr int DemosPerPak = 1000;
constexpr int NodeFiles = 200; // ROOT.node and 199 folders

struct Installation {
    QTemporaryDir tmp;
    QString base, demos, nodes;
    QList<QByteArray> samples;
    std::map<QString, QByteArray> spreadNodes; // the node files of a regular start
};

Installation& installation()
{
    static std::unique_ptr<Installation> inst;
    if (inst)
        return *inst;
    inst = std::make_unique<Installation>();
    Installation& in = *inst;
    in.base = in.tmp.path() + "/baseq3";
    in.demos = in.base + "/demos";
    in.nodes = in.tmp.path() + "/vdir";
    QDir().mkpath(in.nodes);
    const QList<QByteArray> maps = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
    for (int i = 0; i < 10; ++i)
        in.samples << demowriter::typicalDemo(maps[i % maps.size()], i % 5, {"^1Red Player", "Blue"}, 1500 + 300 * i);

    // Disk demos: 200 directories, some of them nested.
    for (int d = 0; d < 200; ++d)
        QDir().mkpath(in.demos + QStringLiteral("/season%1/week%2").arg(d % 20).arg(d));
    for (int i = 0; i < DiskDemos; ++i) {
        const int d = i % 200;
        QFile f(in.demos + QStringLiteral("/season%1/week%2/Match %3.dm3").arg(d % 20).arg(d).arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(in.samples[i % in.samples.size()]);
    }
    // Pak demos.
    for (int p = 0; p < PakCount; ++p) {
        testsupport::ZipWriter zip;
        for (int i = 0; i < DemosPerPak; ++i) {
            testsupport::ZipMember m;
            m.name = QStringLiteral("demos/pak%1 demo%2.dm3").arg(p).arg(i).toStdString();
            m.data = in.samples[i % in.samples.size()].toStdString();
            m.method = 8;
            zip.add(m);
        }
        zip.write(in.base + QStringLiteral("/zz-demos%1.pk3").arg(p));
    }

    // The node files of a regular start: every key in one of 200 files, then 1% of the
    // lines name demos that are gone and 1% of the demos are listed nowhere.
    Catalogue list;
    BuildCatalogue(list, in.demos, in.base);
    std::vector<QStringList> files(NodeFiles);
    for (int i = 0; i < list.size(); ++i) {
        if (i % 100 == 7)
            continue; // unlisted: the sync adds it to ROOT.node
        QStringList& lines = files[static_cast<std::size_t>(i % NodeFiles)];
        lines << KeyOfRow(list.at(i), in.demos);
        if (i % 100 == 3)
            lines << QStringLiteral("gone\\demo %1").arg(i);
    }
    for (int n = 0; n < NodeFiles; ++n) {
        QByteArray bytes;
        for (const QString& key : files[static_cast<std::size_t>(n)])
            bytes += key.toUtf8() + "\r\n";
        in.spreadNodes[n == 0 ? QStringLiteral("ROOT.node") : QStringLiteral("Folder %1.node").arg(n)] = bytes;
    }
    return in;
}

void resetNodes(const Installation& in, bool firstStart)
{
    QDir dir(in.nodes);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
    if (firstStart)
        return;
    for (const auto& [name, bytes] : in.spreadNodes) {
        QFile f(in.nodes + "/" + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
}

// state.range(0): 1 a first start (no node files: seed, then sync), 0 a regular start.
void BM_StartupNodesVsBuild(benchmark::State& state)
{
    Installation& in = installation();
    const bool firstStart = state.range(0) != 0;
    Catalogue list;
    BuildCatalogue(list, in.demos, in.base); // warm the cache
    double build = 0, sync = 0;
    int total = 0;
    for (auto _ : state) {
        resetNodes(in, firstStart);
        build += secondsOf([&] { BuildCatalogue(list, in.demos, in.base); });
        sync += secondsOf([&] {
            if (!QFileInfo::exists(in.nodes + "/ROOT.node"))
                SeedRootNode(list, in.demos, in.nodes);
            total = SyncNodes(in.demos, in.base, in.nodes);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["keys"] = list.size();
    state.counters["node_lines"] = total;
    state.counters["build_ms"] = 1000 * build / n;
    state.counters["sync_ms"] = 1000 * sync / n;
    state.counters["ratio"] = sync / build;
    state.counters["sync_ns_per_key"] = 1e9 * sync / n / list.size();
}
BENCHMARK(BM_StartupNodesVsBuild)->Arg(1)->Arg(0)->ArgName("first_start")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
