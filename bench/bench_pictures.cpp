// Pictures from paks against a reference on the same bytes in the same run:
//  - a 640 x 480 JPEG level shot (the fixture pak's) by our libjpeg decoder against Qt's own
//    JPEG reader (QImage::loadFromData), both to 32-bit RGB;
//  - a 128 x 128 run-length TGA icon (the fixture pak's 24-bit kumlamp.tga, packed as the
//    game's RLE icons are) by our decoder; Qt 6.4 has no reader for such files, so the
//    reference is Qt's JPEG reader on the same icon saved as JPEG, the cost the other format
//    would have.
// Counters: ours_ms, ref_ms, ratio (ours / reference; below 1 is faster).
// Needs the shared fixture set (../shared/fixtures/pk3).
#include "media/JpegDecoder.h"
#include "media/PictureFromPak.h"
#include "media/TgaDecoder.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string fixtureMember(const char* pak, const char* member)
{
    const QString path = testsupport::fixtureFolder("pk3") + QLatin1String(pak);
    PakCursor cursor;
    if (FindInPak(path, QLatin1String(member), cursor) != 0)
        throw std::runtime_error(std::string("missing fixture member ") + member);
    ClosePakCursor(cursor);
    std::string data(cursor.Size, '\0');
    std::uint32_t size = cursor.Size;
    if (unzipfiletomemory(path, reinterpret_cast<std::uint8_t*>(data.data()), size, cursor.HeaderOffset) != 0)
        throw std::runtime_error("cannot extract a fixture member");
    return data;
}

// The 24-bit uncompressed TGA as a type 10 file: runs of equal pixels, raw packets between.
std::string runLengthTga(const std::string& raw)
{
    const std::size_t w = std::uint8_t(raw[12]) | std::uint8_t(raw[13]) << 8;
    const std::size_t h = std::uint8_t(raw[14]) | std::uint8_t(raw[15]) << 8;
    std::string out = raw.substr(0, 18);
    out[0] = 0;
    out[2] = 10;
    const char* px = raw.data() + 18 + std::uint8_t(raw[0]);
    const std::size_t n = w * h;
    auto same = [&](std::size_t a, std::size_t b) { return std::equal(px + 3 * a, px + 3 * a + 3, px + 3 * b); };
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            out += char(0x80 | (run - 1));
            out.append(px + 3 * i, 3);
            i += run;
            continue;
        }
        std::size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1)))
            ++lit;
        out += char(lit - 1);
        out.append(px + 3 * i, 3 * lit);
        i += lit;
    }
    return out;
}

void report(benchmark::State& state, double ours, double ref)
{
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["ref_ms"] = ref / n;
    state.counters["ratio"] = ours / ref;
}

void compare(benchmark::State& state, const std::string& ours, const media::PictureKind kind, const QByteArray& jpeg)
{
    double oursMs = 0, refMs = 0;
    for (auto _ : state) {
        QImage picture;
        auto t = Clock::now();
        const bool ok = kind == media::PictureKind::Jpeg
                            ? media::decodeJpeg(reinterpret_cast<const std::uint8_t*>(ours.data()), ours.size(), picture)
                            : media::decodeTga(reinterpret_cast<const std::uint8_t*>(ours.data()), ours.size(), picture);
        oursMs += msSince(t);
        if (!ok)
            throw std::runtime_error("our decoder refused the picture");
        benchmark::DoNotOptimize(picture.constBits());
        t = Clock::now();
        QImage qt;
        if (!qt.loadFromData(jpeg, "JPG"))
            throw std::runtime_error("Qt's reader refused the picture");
        qt = qt.convertToFormat(QImage::Format_RGB32);
        refMs += msSince(t);
        benchmark::DoNotOptimize(qt.constBits());
    }
    report(state, oursMs, refMs);
}

} // namespace

static void BM_LevelShotJpegVsQtReader(benchmark::State& state)
{
    std::string shot;
    try {
        shot = fixtureMember("de4th_run1.pk3", "levelshots\\De4th_run1.jpg");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    compare(state, shot, media::PictureKind::Jpeg, QByteArray::fromStdString(shot));
}
BENCHMARK(BM_LevelShotJpegVsQtReader)->Unit(benchmark::kMillisecond)->Iterations(200);

static void BM_RunLengthTgaIconVsQtJpegReader(benchmark::State& state)
{
    std::string icon;
    try {
        icon = runLengthTga(fixtureMember("de4th_run2.pk3", "models\\mapobjects\\kumlamp\\kumlamp.tga"));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const QByteArray asJpeg = [&] {
        QImage picture;
        media::decodeTga(reinterpret_cast<const std::uint8_t*>(icon.data()), icon.size(), picture);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 90);
        return bytes;
    }();
    state.counters["icon_bytes"] = double(icon.size());
    compare(state, icon, media::PictureKind::Targa, asJpeg);
}
BENCHMARK(BM_RunLengthTgaIconVsQtJpegReader)->Unit(benchmark::kMillisecond)->Iterations(2000);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
