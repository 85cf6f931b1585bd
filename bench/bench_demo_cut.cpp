// Cutting a whole recording into a clip (highlights/Cut.h: the complete decode, then every
// snapshot written again) against the complete decode of the same bytes in the same run
// (the reference: the cut's own first half). Counters: cut_MBps (megabytes of source demo
// cut per second on one thread), decode_MBps, and ratio = cut time / decode time, both as
// this thread's processor time: what writing the clip costs over reading it. The
// recordings (argument 0): the shared fixtures' .dm_68 files and, when OpenArena is
// installed, its pak demo demo088-test1.dm_71; apart (argument 1), the fixtures' plain
// recordings (.dm3 and .dm_48).
#include <benchmark/benchmark.h>
#include "demo/Demo.h"
#include "highlights/Cut.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>

#include <ctime>

namespace {

struct Recording {
    int protocol;
    QByteArray bytes;
};

double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::vector<Recording> recordings(bool plain)
{
    std::vector<Recording> r;
    const QDir demos(testsupport::fixtureFolder("demos"));
    const QStringList names = plain ? QStringList{QStringLiteral("*.dm3"), QStringLiteral("*.dm_48")}
                                    : QStringList{QStringLiteral("*.dm_68")};
    for (const QString& name : demos.entryList(names, QDir::Files, QDir::Name)) {
        QFile f(demos.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            r.push_back({name.endsWith(QLatin1String(".dm3")) ? 0 : name.endsWith(QLatin1String(".dm_48")) ? 48 : 68,
                         f.readAll()});
    }
    if (plain)
        return r;
    PakCursor cursor;
    if (FindInPak(QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3"),
                  QStringLiteral("demos\\demo088-test1.dm_71"), cursor) == 0) {
        QByteArray bytes(qsizetype(cursor.Size), '\0');
        std::uint32_t size = cursor.Size;
        if (unzipfiletomemory(QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3"),
                              reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset) == 0)
            r.push_back({71, bytes});
    }
    ClosePakCursor(cursor);
    return r;
}

void BM_CutWholeRecordings(benchmark::State& state)
{
    const std::vector<Recording> all = recordings(state.range(0) == 1);
    if (all.empty()) {
        state.SkipWithError("no recordings at hand");
        return;
    }
    double bytes = 0, cutTime = 0, decodeTime = 0;
    for (auto _ : state) {
        for (const Recording& r : all) {
            // The decode with its release, as the cut releases its own: both start from the
            // same free memory.
            double t = threadSeconds();
            {
                const demo::Demo d = demo::decode(r.bytes, r.protocol);
                benchmark::DoNotOptimize(d.snapshots.size());
            }
            decodeTime += threadSeconds() - t;
            t = threadSeconds();
            const highlights::CutResult clip = highlights::cutDemo(r.bytes, r.protocol, 0, std::int64_t(1) << 40);
            cutTime += threadSeconds() - t;
            if (!clip.error.isEmpty()) {
                state.SkipWithError(qPrintable(clip.error));
                return;
            }
            benchmark::DoNotOptimize(clip.demo.size());
            bytes += double(r.bytes.size());
        }
    }
    state.counters["cut_MBps"] = bytes / 1e6 / cutTime;
    state.counters["decode_MBps"] = bytes / 1e6 / decodeTime;
    state.counters["ratio"] = cutTime / decodeTime;
}
BENCHMARK(BM_CutWholeRecordings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
