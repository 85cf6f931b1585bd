// Loading a play-list file (ReadPlayList) against the least such work must do: reading the
// same file's lines. The list holds 100 ordinary entries and one hand-edited name of N '/'
// (N = 1 KiB .. 256 KiB). Counters: ratio (ours / lines, processor time of this thread),
// which stays within a small factor at every N when the load is linear in the file's length
// and grows with N when some step is not; us_per_kb, our time per KiB of the file, flat
// when linear. (The reference itself costs more per KiB above 64 KiB, where its text is
// allocated by mmap and its pages are touched afresh every time.)
#include "catalogue/Catalogue.h"
#include "platform/NativeNames.h"
#include "playlist/PlayListFile.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int Rows = 100;
const QString Demos = QStringLiteral("/games/q3/baseq3/demos");

Catalogue makeCatalogue()
{
    Catalogue catalogue;
    catalogue.beginBuild();
    for (int i = 0; i < Rows; ++i) {
        DemoEntry e;
        e.Caption = QStringLiteral("duel%1").arg(i);
        e.Columns[ColLocation] = Demos + QStringLiteral("/cup%1").arg(i % 7);
        e.Columns[ColLength] = QStringLiteral("00:10:00");
        e.ImageIndex = IconDiskDemo;
        catalogue.append(std::move(e));
    }
    catalogue.endBuild();
    return catalogue;
}

QByteArray listText(qsizetype slashes)
{
    QByteArray text = "// Reelcaster Play List, Version 1.2\r\n";
    for (int i = 1; i < 60; ++i)
        text += "//\r\n";
    text += "set d1 \"demo " + QByteArray(slashes, '/') + "duel1; set nextdemo vstr d2\"\r\n";
    for (int i = 0; i < Rows; ++i)
        text += QStringLiteral("set d%1 \"demo cup%2/duel%3; set nextdemo vstr d%4\"\r\n")
                    .arg(i + 2)
                    .arg(i % 7)
                    .arg(i)
                    .arg(i + 3)
                    .toUtf8();
    text += "vstr d1\r\n";
    return text;
}

// The reference: the file read whole and cut into lines.
qsizetype readLines(const QString& path)
{
    QByteArray bytes;
    QString error;
    platform::readRegularFile(path, bytes, error);
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    return lines.size();
}

// The processor time this thread spends on work, in milliseconds: on a machine shared with
// other work the wall clock would mostly measure the others.
double millisecondsOf(auto&& work)
{
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double t0 = now();
    work();
    return now() - t0;
}

void BM_LoadListWithALongName(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.cfg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(listText(state.range(0))) < 0) {
        state.SkipWithError("cannot write the list");
        return;
    }
    file.close();
    const Catalogue catalogue = makeCatalogue();
    double ours = 0, lines = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        const double ms = millisecondsOf([&] {
            const auto loaded = ReadPlayList(path, catalogue, Demos);
            entries = loaded ? loaded->size() : 0;
        });
        state.SetIterationTime(ms / 1000.0);
        ours += ms;
        lines += millisecondsOf([&] { benchmark::DoNotOptimize(readLines(path)); });
    }
    const double n = double(state.iterations());
    state.counters["file_kb"] = double(file.size()) / 1024;
    state.counters["entries"] = double(entries);
    state.counters["ours_ms"] = ours / n;
    state.counters["lines_ms"] = lines / n;
    state.counters["ratio"] = lines > 0 ? ours / lines : 0;
    state.counters["us_per_kb"] = ours / n * 1000 / (double(file.size()) / 1024);
}
BENCHMARK(BM_LoadListWithALongName)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
