// The complete demo decode (demo/Demo.h) of the real recordings against our plain read of
// the same bytes in the same run. Each iteration reads every recording's file whole (open,
// read, close: the reference) and decodes the same bytes (every snapshot, player state and
// entity). Counters: decode_MBps (megabytes of demo decoded per second on one thread; the
// goal is 60 or more), read_MBps, and ratio = decode time / read time, both as this thread's
// processor time. The recordings are
// the shared fixtures' .dm_68 files and, when OpenArena is installed, its pak demo
// demo088-test1.dm_71 (extracted once into memory and written to a temporary file); apart,
// the fixtures' plain recordings (.dm3 and .dm_48, their entities included).
#include <benchmark/benchmark.h>
#include "demo/Demo.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Recording {
    QString path;
    int protocol;
    QByteArray bytes;
    // 0: one of the shared fixture set's Huffman-coded recordings, 1: OpenArena's pak demo,
    // 2: one of the fixture set's plain recordings.
    int set;
};

// This thread's processor time in seconds: the figure per thread, whatever else the machine
// runs meanwhile.
double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray plainRead(const QString& path)
{
    QByteArray out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return out;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    out.resize(qsizetype(size));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, std::size_t(out.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    out.truncate(got);
    return out;
}

const std::vector<Recording>& recordings()
{
    static QTemporaryDir temp;
    static const std::vector<Recording> all = [] {
        std::vector<Recording> r;
        const QDir demos(testsupport::fixtureFolder("demos"));
        for (const QString& name : demos.entryList({QStringLiteral("*.dm_68")}, QDir::Files, QDir::Name))
            r.push_back({demos.filePath(name), 68, plainRead(demos.filePath(name)), 0});
        for (const QString& name : demos.entryList({QStringLiteral("*.dm3"), QStringLiteral("*.dm_48")}, QDir::Files, QDir::Name))
            r.push_back({demos.filePath(name), name.endsWith(QLatin1String(".dm3")) ? 0 : 48,
                         plainRead(demos.filePath(name)), 2});
        const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
        PakCursor cursor;
        if (FindInPak(pak, QStringLiteral("demos\\demo088-test1.dm_71"), cursor) == 0 && temp.isValid()) {
            QByteArray bytes(qsizetype(cursor.Size), '\0');
            std::uint32_t size = cursor.Size;
            if (unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset) == 0) {
                const QString path = temp.filePath(QStringLiteral("demo088-test1.dm_71"));
                QFile out(path);
                if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) {
                    out.close();
                    r.push_back({path, 71, bytes, 1});
                }
            }
        }
        ClosePakCursor(cursor);
        return r;
    }();
    return all;
}

void BM_DecodeVsPlainRead(benchmark::State& state)
{
    // 0: the shared fixture set's recordings (the goal's set); 1: OpenArena's pak demo, a
    // busy 170 s match whose entities change in nearly every snapshot; 2: the fixture set's
    // plain recordings (.dm3, .dm_48).
    const int set = int(state.range(0));
    std::vector<const Recording*> all;
    for (const Recording& r : recordings())
        if (r.set == set)
            all.push_back(&r);
    if (all.empty())
        return state.SkipWithError(set == 1 ? "OpenArena is not installed" : "the shared fixture set is missing");
    double read = 0, decode = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const Recording* rp : all) {
            const Recording& r = *rp;
            const double t0 = threadSeconds();
            const QByteArray data = plainRead(r.path);
            const double t1 = threadSeconds();
            const demo::Demo d = demo::decode(data, r.protocol);
            const double t2 = threadSeconds();
            benchmark::DoNotOptimize(d.snapshots.size());
            if (!d.errors.empty())
                return state.SkipWithError("a recording did not decode cleanly");
            read += t1 - t0;
            decode += t2 - t1;
            bytes += data.size();
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["decode_MBps"] = double(bytes) / decode / 1e6;
    state.counters["read_MBps"] = double(bytes) / read / 1e6;
    state.counters["ratio"] = decode / read;
}
BENCHMARK(BM_DecodeVsPlainRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The decode alone, recording by recording, for a profile of where the time goes.
void BM_DecodeOne(benchmark::State& state)
{
    const std::vector<Recording>& all = recordings();
    if (std::size_t(state.range(0)) >= all.size())
        return state.SkipWithError("no such recording");
    const Recording& r = all[std::size_t(state.range(0))];
    state.SetLabel(QFileInfo(r.path).fileName().toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(demo::decode(r.bytes, r.protocol).snapshots.size());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * r.bytes.size());
}
BENCHMARK(BM_DecodeOne)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
