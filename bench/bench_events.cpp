// The Events tab's two ways to its list, on the same real recordings in the same run: the
// events read back from the collection index (CollectionIndex::events and fromStored: what a
// second opening costs) against the file read and decoded whole with findEvents
// (highlights::loadEvents: what the first opening costs, off the window's thread). Counters
// as this thread's processor time: decode_ms and index_ms per pass over the recordings, keep_ms
// (putEvents and the commit, once per demo), events (per pass) and ratio = index / decode.
// The recordings: OpenArena's demo088-test1.dm_71 when installed (1.07 MB, 196 events) and
// the shared fixtures' .dm_68 files.
#include <benchmark/benchmark.h>
#include "highlights/DemoEvents.h"
#include "index/CollectionIndex.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

namespace {

double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The recordings as files: the fixtures' .dm_68 and OpenArena's pak demo written out once.
QStringList recordings(QTemporaryDir& temp, bool openArena)
{
    QStringList out;
    if (!openArena) {
        const QDir demos(testsupport::fixtureFolder("demos"));
        for (const QString& name : demos.entryList({QStringLiteral("*.dm_68")}, QDir::Files, QDir::Name))
            out << demos.filePath(name);
        return out;
    }
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
    PakCursor cursor;
    if (FindInPak(pak, QStringLiteral("demos\\demo088-test1.dm_71"), cursor) == 0) {
        QByteArray bytes(qsizetype(cursor.Size), '\0');
        std::uint32_t size = cursor.Size;
        QFile f(temp.filePath(QStringLiteral("demo088-test1.dm_71")));
        if (unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset) == 0
            && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
            out << f.fileName();
    }
    ClosePakCursor(cursor);
    return out;
}

void BM_EventsFromIndexVsDecode(benchmark::State& state)
{
    QTemporaryDir temp;
    const QStringList files = recordings(temp, state.range(0) == 1);
    if (files.isEmpty())
        return state.SkipWithError(state.range(0) == 1 ? "OpenArena is not installed" : "the fixture set is missing");
    QString message;
    const std::unique_ptr<demoindex::CollectionIndex> index =
        demoindex::CollectionIndex::open(temp.filePath(QStringLiteral("index.sqlite")), message);
    std::vector<std::int64_t> ids;
    double keep = 0;
    for (const QString& path : files) {
        const highlights::DemoEvents found = highlights::loadEvents({path, {}});
        demoindex::Stamp stamp;
        stamp.size = ids.size() + 1;
        const std::int64_t id = index->putDiskDemo("/bench", path.toUtf8(), stamp, true, 0, 0, "", false);
        const double t0 = threadSeconds();
        index->putEvents(id, highlights::toStored(found));
        index->flush();
        keep += threadSeconds() - t0;
        ids.push_back(id);
    }
    double decode = 0, fromIndex = 0;
    std::int64_t events = 0, passes = 0;
    for (auto _ : state) {
        std::size_t decoded = 0, read = 0;
        const double t0 = threadSeconds();
        for (const QString& path : files)
            decoded += highlights::loadEvents({path, {}}).events.size();
        const double t1 = threadSeconds();
        for (std::int64_t id : ids)
            read += highlights::fromStored(*index->events(id)).events.size();
        const double t2 = threadSeconds();
        if (decoded != read)
            return state.SkipWithError("the index gave other events than the decode");
        decode += t1 - t0;
        fromIndex += t2 - t1;
        events += std::int64_t(read);
        ++passes;
    }
    state.counters["decode_ms"] = decode * 1000 / double(passes);
    state.counters["index_ms"] = fromIndex * 1000 / double(passes);
    state.counters["keep_ms"] = keep * 1000;
    state.counters["events"] = double(events) / double(passes);
    state.counters["ratio"] = fromIndex / decode;
}
BENCHMARK(BM_EventsFromIndexVsDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
