// Pictures from paks: the TGA decoder on every layout the game's files use and on layouts
// only hand-made files have, the JPEG decoder, the loader's frame (names, kinds, messages),
// corrupt and truncated pictures, and every level shot and icon of real paks.
#include "media/JpegDecoder.h"
#include "media/MediaMessages.h"
#include "media/PictureFromPak.h"
#include "media/TgaDecoder.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/BusyCount.h"
#include "support/CliRun.h"
#include "support/Fixtures.h"
#include "support/MemoryLimit.h"
#include "support/PictureBytes.h"
#include "support/ZipWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

const std::uint8_t* u8(const Bytes& b)
{
    return reinterpret_cast<const std::uint8_t*>(b.data());
}

// The one picture most cases encode: 3 x 2 pixels, rows from the top, 0xAARRGGBB.
// The top row's first two and the bottom row's first pixel are equal, so that runs form
// and cross rows whichever way the rows are stored.
const std::vector<QRgb> Picture = {
    0x10FF0000, 0x10FF0000, 0x3000FF00, //
    0x10FF0000, 0x50000000, 0xFF808080, //
};
const std::vector<std::uint8_t> GreyPicture = {0x20, 0x20, 0x90, 0x20, 0x00, 0xFF};

struct Layout {
    int type = 2;            // 2, 3, 10, 11
    int depth = 24;          // 24, 32 or 8
    bool topOrigin = false;
    bool rightToLeft = false;
    int idLength = 0;
    int colorMapEntries = 0; // a colour map carried by a true-colour file
    bool footer = false;     // the 2.0 extension area and footer
};

void put16(Bytes& s, int v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

// Writes the picture in the layout; run-length data is packed greedily over the whole
// pixel stream, so runs cross rows.
Bytes writeTga(const Layout& l)
{
    const int w = 3, h = 2;
    const bool grey = l.type == 3 || l.type == 11;
    Bytes s;
    s += char(l.idLength);
    s += char(l.colorMapEntries ? 1 : 0);
    s += char(l.type);
    put16(s, 0);
    put16(s, l.colorMapEntries);
    s += char(l.colorMapEntries ? 24 : 0);
    put16(s, 0);
    put16(s, 0);
    put16(s, w);
    put16(s, h);
    s += char(l.depth);
    s += char((l.depth == 32 ? 8 : 0) | (l.topOrigin ? 0x20 : 0) | (l.rightToLeft ? 0x10 : 0));
    s += Bytes(l.idLength, 'i');
    s += Bytes(std::size_t(l.colorMapEntries) * 3, 'm');
    std::vector<Bytes> pixels;
    for (int fileRow = 0; fileRow < h; ++fileRow) {
        const int y = l.topOrigin ? fileRow : h - 1 - fileRow;
        for (int i = 0; i < w; ++i) {
            const int x = l.rightToLeft ? w - 1 - i : i;
            Bytes p;
            if (grey) {
                p += char(GreyPicture[y * w + x]);
            } else {
                const QRgb c = Picture[y * w + x];
                p += char(qBlue(c));
                p += char(qGreen(c));
                p += char(qRed(c));
                if (l.depth == 32)
                    p += char(qAlpha(c));
            }
            pixels.push_back(p);
        }
    }
    if (l.type == 2 || l.type == 3) {
        for (const Bytes& p : pixels)
            s += p;
    } else {
        for (std::size_t i = 0; i < pixels.size();) {
            std::size_t run = 1;
            while (i + run < pixels.size() && pixels[i + run] == pixels[i])
                ++run;
            if (run > 1) {
                s += char(0x80 | (run - 1));
                s += pixels[i];
                i += run;
            } else {
                s += char(0);
                s += pixels[i++];
            }
        }
    }
    if (l.footer) {
        Bytes extension(495, '\0');
        extension[0] = char(0xEF);
        extension[1] = char(0x01);
        const std::size_t at = s.size();
        s += extension;
        put16(s, int(at & 0xFFFF));
        put16(s, int(at >> 16));
        put16(s, 0);
        put16(s, 0);
        s += Bytes("TRUEVISION-XFILE.", 17);
        s += '\0';
    }
    return s;
}

// The picture's pixels as 0xAARRGGBB from the top, whatever the format.
std::vector<QRgb> pixelsOf(const QImage& image)
{
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.format() == QImage::Format_Grayscale8 ? QRgb(image.constScanLine(y)[x])
                                                                      : image.pixel(x, y));
    return out;
}

std::vector<QRgb> expectedFor(const Layout& l)
{
    std::vector<QRgb> out;
    if (l.type == 3 || l.type == 11) {
        for (std::uint8_t g : GreyPicture)
            out.push_back(g);
        return out;
    }
    for (QRgb c : Picture)
        out.push_back(l.depth == 32 ? c : (c | 0xFF000000u));
    return out;
}

TEST(TgaDecoder, DecodesEveryTypeDepthOriginAndFooterLayout)
{
    struct Case {
        const char* what;
        Layout layout;
    };
    const Case cases[] = {
        {"type 2, 24 bits, bottom origin (most level shots and icons)", {2, 24}},
        {"type 2, 32 bits, bottom origin, footer (most icons)", {2, 32, false, false, 0, 0, true}},
        {"type 2, 24 bits, top origin", {2, 24, true}},
        {"type 2, 32 bits, right to left", {2, 32, false, true}},
        {"type 2, 24 bits, image ID and colour map to skip", {2, 24, false, false, 7, 4}},
        {"type 10, 24 bits, runs across rows, footer", {10, 24, false, false, 0, 0, true}},
        {"type 10, 32 bits, runs across rows", {10, 32}},
        {"type 10, 32 bits, top origin, right to left", {10, 32, true, true}},
        {"type 10, 24 bits, image ID", {10, 24, false, false, 3}},
        {"type 3, 8-bit grey", {3, 8}},
        {"type 11, 8-bit grey, top origin, footer", {11, 8, true, false, 0, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = writeTga(c.layout);
        QImage image;
        QString error;
        ASSERT_TRUE(media::decodeTga(u8(file), file.size(), image, &error)) << error.toStdString();
        EXPECT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(pixelsOf(image), expectedFor(c.layout));
        const QImage::Format expected = c.layout.depth == 8    ? QImage::Format_Grayscale8
                                        : c.layout.depth == 32 ? QImage::Format_ARGB32
                                                               : QImage::Format_RGB32;
        EXPECT_EQ(image.format(), expected);
    }
}

TEST(TgaDecoder, HandWrittenRunLengthFileWithFooter)
{
    // 2 x 2, type 10, 24 bits, bottom origin: a run of three blue pixels fills the bottom row
    // and runs on into the top row, then one raw red pixel; the 2.0 footer follows.
    const Bytes file("\x00\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x00"
                     "\x82\xFF\x00\x00"
                     "\x00\x00\x00\xFF"
                     "\x00\x00\x00\x00\x00\x00\x00\x00TRUEVISION-XFILE.\x00",
                     18 + 8 + 26);
    QImage image;
    ASSERT_TRUE(media::decodeTga(u8(file), file.size(), image));
    EXPECT_EQ(pixelsOf(image), (std::vector<QRgb>{0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}));
}

TEST(TgaDecoder, RunPastTheLastPixelIsCut)
{
    // A run of 128 for a 2 x 1 picture: the picture takes two, nothing is written beyond.
    const Bytes file("\x00\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x18\x20"
                     "\xFF\x10\x20\x30",
                     22);
    QImage image;
    ASSERT_TRUE(media::decodeTga(u8(file), file.size(), image));
    EXPECT_EQ(pixelsOf(image), (std::vector<QRgb>{0xFF302010, 0xFF302010}));
}

Bytes fixtureMember(const char* pak, const char* member)
{
    QByteArray bytes;
    PakCursor cursor;
    if (FindInPak(testsupport::fixtureFolder("pk3") + QLatin1String(pak), QLatin1String(member), cursor) != 0)
        return {};
    ClosePakCursor(cursor);
    Bytes data(cursor.Size, '\0');
    std::uint32_t size = cursor.Size;
    if (unzipfiletomemory(testsupport::fixtureFolder("pk3") + QLatin1String(pak),
                          reinterpret_cast<std::uint8_t*>(data.data()), size, cursor.HeaderOffset)
        != 0)
        return {};
    return data;
}

QImage previousPicture()
{
    QImage p(5, 4, QImage::Format_RGB32);
    p.fill(qRgb(1, 2, 3));
    return p;
}

// Bad pictures, each one byte or one field away from a good one: the decoder refuses with
// a reason, never crashes and the picture keeps its previous content.
TEST(PictureDecoders, CorruptAndTruncatedPicturesLeaveThePreviousContent)
{
    using media::PictureKind;
    const Bytes tga = writeTga({2, 24});
    const Bytes rle = writeTga({10, 32});
    auto with = [](Bytes b, std::size_t at, std::initializer_list<int> values) {
        for (int v : values)
            b[at++] = char(v);
        return b;
    };
    // A header claiming 65535 x 65535 pixels over a few bytes must be refused before 16 GiB
    // are asked for.
    const Bytes hugeRaw = with(tga, 12, {0xFF, 0xFF, 0xFF, 0xFF});
    const Bytes hugeRle = with(rle, 12, {0xFF, 0xFF, 0xFF, 0xFF});

    struct Case {
        const char* what;
        PictureKind kind;
        Bytes data;
    };
    std::vector<Case> cases = {
        {"TGA: empty", PictureKind::Targa, {}},
        {"TGA: header cut", PictureKind::Targa, tga.substr(0, 17)},
        {"TGA: header only", PictureKind::Targa, tga.substr(0, 18)},
        {"TGA: last pixel cut by a byte", PictureKind::Targa, tga.substr(0, tga.size() - 1)},
        {"TGA: colour-mapped (type 1)", PictureKind::Targa, with(tga, 2, {1})},
        {"TGA: colour-mapped run-length (type 9)", PictureKind::Targa, with(tga, 2, {9})},
        {"TGA: 16 bits per pixel", PictureKind::Targa, with(tga, 16, {16})},
        {"TGA: grey with 24 bits", PictureKind::Targa, with(tga, 2, {3})},
        {"TGA: colour map type 2", PictureKind::Targa, with(tga, 1, {2})},
        {"TGA: width 0", PictureKind::Targa, with(tga, 12, {0, 0})},
        {"TGA: image ID longer than the file", PictureKind::Targa, with(tga, 0, {255})},
        {"TGA: colour map longer than the file", PictureKind::Targa, with(tga, 1, {1, 2, 0, 0, 0xFF, 0xFF, 32})},
        {"TGA: 65535 x 65535 over raw data", PictureKind::Targa, hugeRaw},
        {"TGA: 65535 x 65535 over run-length data", PictureKind::Targa, hugeRle},
        {"TGA: run-length data ends a packet early", PictureKind::Targa, rle.substr(0, rle.size() - 2)},
        {"TGA: run packet without its pixel", PictureKind::Targa, rle.substr(0, 18) + Bytes("\x81", 1)},
        {"TGA: packets end before the last pixel", PictureKind::Targa, rle.substr(0, 18) + Bytes("\x81\1\2\3\4", 5)},
        {"TGA: a JPEG file", PictureKind::Targa, Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 20)},
        {"JPEG: empty", PictureKind::Jpeg, {}},
        {"JPEG: start marker only", PictureKind::Jpeg, Bytes("\xFF\xD8", 2)},
        {"JPEG: a TGA file", PictureKind::Jpeg, tga},
    };
    const Bytes shot = fixtureMember("de4th_run1.pk3", "levelshots\\De4th_run1.jpg");
    if (!shot.empty()) {
        cases.push_back({"JPEG: level shot cut in half", PictureKind::Jpeg, shot.substr(0, shot.size() / 2)});
        cases.push_back({"JPEG: level shot cut after its headers", PictureKind::Jpeg, shot.substr(0, 700)});
        Bytes garbled = shot;
        for (std::size_t i = 2; i < 400; ++i)
            garbled[i] = char(0x5A);
        cases.push_back({"JPEG: headers overwritten", PictureKind::Jpeg, garbled});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture = previousPicture();
        QString error;
        EXPECT_FALSE(media::decodePicture(c.kind, u8(c.data), c.data.size(), picture, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(picture, previousPicture());
    }
}

TEST(PictureDecoders, KindFollowsTheExtension)
{
    using media::PictureKind;
    const std::pair<const char*, PictureKind> cases[] = {
        {"levelshots\\q3dm17.jpg", PictureKind::Jpeg},
        {"levelshots\\Q3DM17.JPG", PictureKind::Jpeg},
        {"models\\players\\sarge\\icon_default.tga", PictureKind::Targa},
        {"levelshots\\q3dm17.jpg.tga", PictureKind::Targa},
        {"levelshots\\odd.jpg\\name", PictureKind::Targa},
        {"levelshots\\q3dm17.jpeg", PictureKind::Targa},
        {"noextension", PictureKind::Targa},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(media::pictureKindOf(QLatin1String(name)), kind) << name;
}

TEST(JpegDecoder, MatchesQtsReaderOnARealLevelShot)
{
    REELCASTER_NEED_FIXTURES("pk3");
    const Bytes shot = fixtureMember("de4th_run1.pk3", "levelshots\\De4th_run1.jpg");
    ASSERT_EQ(shot.size(), 105328u);
    QImage ours;
    QString error;
    ASSERT_TRUE(media::decodeJpeg(u8(shot), shot.size(), ours, &error)) << error.toStdString();
    EXPECT_EQ(ours.size(), QSize(640, 480));
    QImage qt;
    ASSERT_TRUE(qt.loadFromData(QByteArray::fromRawData(shot.data(), qsizetype(shot.size())), "JPG"));
    qt = qt.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(qt.size(), ours.size());
    int worst = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 2);
}

TEST(JpegDecoder, GreyPictureComesOutAsColour)
{
    // Qt writes a grey picture as a one-component JPEG.
    QImage grey(16, 8, QImage::Format_Grayscale8);
    grey.fill(200);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buffer, "JPG", 100));
    QImage picture;
    ASSERT_TRUE(media::decodeJpeg(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                                  picture));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_NEAR(qRed(picture.pixel(3, 3)), 200, 1);
    EXPECT_NEAR(qBlue(picture.pixel(3, 3)), 200, 1);
    EXPECT_EQ(qAlpha(picture.pixel(3, 3)), 255);
}

// A 16 x 16 JPEG written by libjpeg, every row holding `row` (16 pixels of the colour
// space's components); `configure` sets what the caller needs after the defaults.
Bytes jpegOfRows(J_COLOR_SPACE space, int components, std::vector<JSAMPLE> row,
                 const std::function<void(jpeg_compress_struct&)>& configure)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// A 16 x 16 CMYK JPEG of one colour written by libjpeg, with or without Adobe's marker
// (with it, the values are stored inverted, as Adobe's programs write them).
Bytes cmykJpeg(const std::uint8_t ink[4], bool adobe)
{
    std::vector<JSAMPLE> row(16 * 4);
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i)
            row[std::size_t(x * 4 + i)] = adobe ? JSAMPLE(255 - ink[i]) : JSAMPLE(ink[i]);
    return jpegOfRows(JCS_CMYK, 4, std::move(row), [adobe](jpeg_compress_struct& cinfo) {
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
        jpeg_set_quality(&cinfo, 100, TRUE);
    });
}

// A small JPEG whose frame header then claims 65500 x 65500 pixels: libjpeg would want
// gigabytes for the coefficients of a progressive picture that size.
Bytes hugeJpeg(bool progressive)
{
    Bytes bytes = jpegOfRows(JCS_RGB, 3, std::vector<JSAMPLE>(16 * 3, 100), [progressive](jpeg_compress_struct& cinfo) {
        if (progressive)
            jpeg_simple_progression(&cinfo);
    });
    const std::size_t sof = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    if (sof != Bytes::npos)
        for (std::size_t i : {sof + 5, sof + 7}) {
            bytes[i] = char(0xFF);
            bytes[i + 1] = char(0xDC);
        }
    return bytes;
}

TEST(JpegDecoder, HugePictureClaimsAreRefusedWithoutTheMemory)
{
    for (const bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = hugeJpeg(progressive);
        ASSERT_NE(file.find(Bytes(progressive ? "\xFF\xC2\x00\x11\x08\xFF\xDC\xFF\xDC"
                                              : "\xFF\xC0\x00\x11\x08\xFF\xDC\xFF\xDC",
                                  9)),
                  Bytes::npos);
        QImage picture = previousPicture();
        QString error;
        EXPECT_FALSE(media::decodeJpeg(u8(file), file.size(), picture, &error));
        // Refused on the claim itself, before any memory is asked for it.
        EXPECT_TRUE(error.startsWith(QLatin1String("JPEG picture of 65500 x 65500 pixels cannot be held in ")))
            << error.toStdString();
        EXPECT_EQ(picture, previousPicture());
    }
}

// The picture budget: level shots, icons and the viewer's copy of a level shot have at most
// 4096 x 4096 pixels. A larger picture is refused from its header, whatever its data holds
// and whichever frame type a JPEG declares, before its pixels take memory. The cases run
// under a ceiling of 1 GB more than the process holds (32768 x 32768 pixels take 4 GiB).
TEST(PictureDecoders, PicturesBeyondTheBudgetAreRefusedFromTheirHeaders)
{
    using media::PictureKind;
    const QString budget = QStringLiteral(" is larger than the 4096 x 4096 pixels a picture may have");
    // 16 x 16 pixels of coded data behind a frame header claiming 8192 x 4096, in a file
    // large enough (66 KB) for the claim to pass the check of pixels per byte of data.
    const Bytes small = testsupport::jpegOf(testsupport::filledImage(16, 16, Qt::red));
    struct Case {
        std::string what;
        PictureKind kind;
        Bytes file;
        QSize decoded;  // invalid: refused
        QString reason; // the start of the refusal's reason
    };
    std::vector<Case> cases = {
        {"TGA of 4096 x 4096, the budget", PictureKind::Targa, testsupport::runLengthTargaOf(4096, 4096, Qt::red),
         {4096, 4096}, {}},
        {"TGA of 4097 x 4096", PictureKind::Targa, testsupport::runLengthTargaOf(4097, 4096, Qt::red), {},
         "TGA picture of 4097 x 4096 pixels" + budget},
        {"valid run-length TGA of 32768 x 32768", PictureKind::Targa,
         testsupport::runLengthTargaOf(32768, 32768, Qt::red), {}, "TGA picture of 32768 x 32768 pixels" + budget},
    };
    for (unsigned sof = 0xC0; sof <= 0xCF; ++sof) {
        if (sof == 0xC4 || sof == 0xC8 || sof == 0xCC) // Huffman and arithmetic tables, a reserved marker
            continue;
        // libjpeg decodes baseline, extended, progressive and both arithmetic-coded kinds and
        // refuses the lossless and hierarchical ones at the frame header.
        const bool decodable = sof == 0xC0 || sof == 0xC1 || sof == 0xC2 || sof == 0xC9 || sof == 0xCA;
        cases.push_back({"JPEG frame type " + QString::number(sof, 16).toStdString(), PictureKind::Jpeg,
                         testsupport::jpegClaiming(small, static_cast<unsigned char>(sof), 8192, 4096, 65533), {},
                         decodable ? "JPEG picture of 8192 x 4096 pixels" + budget
                                   : QStringLiteral("Unsupported JPEG process: SOF type 0x%1").arg(sof, 0, 16)});
    }
    testsupport::AddressSpaceLimit limit(1u << 30);
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here (a build with AddressSanitizer)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture = previousPicture();
        QString error;
        EXPECT_EQ(media::decodePicture(c.kind, u8(c.file), c.file.size(), picture, &error), c.decoded.isValid())
            << error.toStdString();
        if (c.decoded.isValid()) {
            EXPECT_EQ(picture.size(), c.decoded);
        } else {
            EXPECT_TRUE(error.startsWith(c.reason)) << error.toStdString();
            EXPECT_EQ(picture, previousPicture());
        }
    }
}

// Found by fuzzing: 713 bytes of an arithmetic-coded frame claiming 65383 x 29952 pixels,
// which the check of pixels per byte of data (Huffman codes only) let through to a request
// for 7.8 GB.
TEST(JpegDecoder, FuzzedArithmeticFrameIsRefusedFromItsHeader)
{
    REELCASTER_NEED_FIXTURES("pictures");
    QFile f(testsupport::fixtureFolder("pictures") + QStringLiteral("arith-sof9-29952x65383.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_EQ(file.size(), 713);
    testsupport::AddressSpaceLimit limit(1u << 30);
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here (a build with AddressSanitizer)";
    QImage picture = previousPicture();
    QString error;
    EXPECT_FALSE(media::decodeJpeg(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()),
                                   picture, &error));
    EXPECT_EQ(error, QStringLiteral("JPEG picture of 65383 x 29952 pixels is larger than the 4096 x 4096 pixels a "
                                    "picture may have"));
    EXPECT_EQ(picture, previousPicture());
}

TEST(JpegDecoder, CmykPicturesComeOutAsTheirColour)
{
    // Ink amounts 0..255: full magenta and yellow make red; half black over that, dark red.
    const std::uint8_t red[4] = {0, 255, 255, 0};
    const std::uint8_t darkRed[4] = {0, 255, 255, 128};
    const struct {
        const std::uint8_t* ink;
        bool adobe;
        QRgb expected;
    } cases[] = {
        {red, true, qRgb(255, 0, 0)},
        {red, false, qRgb(255, 0, 0)},
        {darkRed, true, qRgb(127, 0, 0)},
        {darkRed, false, qRgb(127, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adobe ? "Adobe marker" : "no Adobe marker");
        const Bytes file = cmykJpeg(c.ink, c.adobe);
        QImage picture;
        QString error;
        ASSERT_TRUE(media::decodeJpeg(u8(file), file.size(), picture, &error)) << error.toStdString();
        const QRgb p = picture.pixel(8, 8);
        EXPECT_NEAR(qRed(p), qRed(c.expected), 3);
        EXPECT_NEAR(qGreen(p), qGreen(c.expected), 3);
        EXPECT_NEAR(qBlue(p), qBlue(c.expected), 3);
    }
}

// A pak on disk holding good, bad and oddly named pictures.
class PictureFromPakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pak = dir.filePath(QStringLiteral("pictures.pk3"));
        testsupport::ZipWriter zip;
        const Bytes icon = writeTga({10, 32, false, false, 0, 0, true});
        zip.add({"models/players/visor/icon_default.tga", icon, 8});
        zip.add({"models/players/visor/icon_cut.tga", icon.substr(0, icon.size() - 521 - 3), 8});
        zip.add({"levelshots/grey.TGA", writeTga({3, 8}), 0});
        zip.add({"levelshots/jpeg_named.tga", jpeg(), 0});
        zip.add({"levelshots/shot.JPG", jpeg(), 8});
        zip.add({"levelshots/broken.jpg", "CRC-BREAKER" + jpeg(), 0});
        Bytes bytes = zip.bytes();
        // One stored member's data changed after its CRC was taken.
        bytes[bytes.find("CRC-BREAKER")] = 'c';
        QFile f(pak);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        f.close();
        setMediaMessageHandler([this](const QString& text) { messages << text; });
    }
    void TearDown() override { setMediaMessageHandler({}); }

    static Bytes jpeg()
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 250));
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 100);
        return data.toStdString();
    }

    QTemporaryDir dir;
    QString pak;
    QStringList messages;
};

TEST_F(PictureFromPakTest, LoadsByTheGamesNameAndKeepsThePictureOnEveryFailure)
{
    const QString extractionMessage =
        QStringLiteral("DEBUG:  Memory Allocation Error in proc GetPictureFromPak (unzipfiletomemory)");
    struct Case {
        const char* what;
        QString pakPath;
        const char* member;
        bool loaded;
        QSize size;           // when loaded
        bool decoderReason;   // a decoder's reason comes back
        QString message;      // the one message shown, if any
    };
    const QString missingPak = dir.filePath(QStringLiteral("missing.pk3"));
    const Case cases[] = {
        {"icon, game's name in other letter case", pak, "MODELS\\Players\\Visor\\ICON_default.tga", true, {3, 2}},
        {"grey level shot, upper-case extension", pak, "levelshots\\grey.TGA", true, {3, 2}},
        {"JPEG with an upper-case extension", pak, "levelshots\\shot.JPG", true, {8, 6}},
        {"member not in the pak", pak, "levelshots\\q3dm17.jpg", false},
        {"pak missing", missingPak, "levelshots\\shot.JPG", false},
        {"pak is a folder", dir.path(), "levelshots\\shot.JPG", false},
        {"TGA cut short", pak, "models\\players\\visor\\icon_cut.tga", false, {}, true},
        {"a JPEG named .tga goes to the TGA decoder", pak, "levelshots\\jpeg_named.tga", false, {}, true},
        {"CRC mismatch", pak, "levelshots\\broken.jpg", false, {}, false, extractionMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QImage picture = previousPicture();
        QString reason;
        EXPECT_EQ(GetPictureFromPak(c.pakPath, QLatin1String(c.member), picture, &reason), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(picture.size(), c.size);
        } else {
            EXPECT_EQ(picture, previousPicture());
        }
        EXPECT_EQ(!reason.isEmpty(), c.decoderReason) << reason.toStdString();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    EXPECT_EQ(BusyCount, 0);
}

// Pictures beyond the budget in a pak: refused with the decoder's reason and no message, so
// the properties dialog shows its placeholder and the CLI the reason.
TEST_F(PictureFromPakTest, PicturesBeyondTheBudgetComeBackAsTheDecodersReason)
{
    const QString bigPak = dir.filePath(QStringLiteral("big.pk3"));
    testsupport::ZipWriter zip;
    zip.add({"levelshots/huge.tga", testsupport::runLengthTargaOf(32768, 32768, Qt::blue), 8});
    zip.add({"levelshots/huge.jpg",
             testsupport::jpegClaiming(jpeg(), 0xC9, 60000, 60000), 8}); // a small arithmetic-coded frame
    ASSERT_TRUE(zip.write(bigPak));
    testsupport::AddressSpaceLimit limit(1u << 30);
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here (a build with AddressSanitizer)";
    const struct {
        const char* member;
        const char* reason;
    } cases[] = {
        {"levelshots\\huge.tga", "TGA picture of 32768 x 32768 pixels is larger than the 4096 x 4096 pixels a picture may have"},
        {"levelshots\\huge.jpg", "JPEG picture of 60000 x 60000 pixels is larger than the 4096 x 4096 pixels a picture may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        QImage picture = previousPicture();
        QString reason;
        EXPECT_FALSE(GetPictureFromPak(bigPak, QLatin1String(c.member), picture, &reason));
        EXPECT_EQ(reason, QLatin1String(c.reason));
        EXPECT_EQ(picture, previousPicture());
    }
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(BusyCount, 0);
}

// Every level shot (levelshots\<name>.jpg or .tga) and every player icon
// (models\players\<model>\icon_<skin>.tga) of the paks in `folder`, through the loader.
struct Tally {
    int decoded = 0;
    QStringList rejected;
};

Tally decodeLevelShotsAndIcons(const QString& folder)
{
    static const QRegularExpression wanted(
        QStringLiteral("^(levelshots\\\\[^\\\\]+\\.(jpg|tga)|models\\\\players\\\\[^\\\\]+\\\\icon_[^\\\\]+\\.tga)$"),
        QRegularExpression::CaseInsensitiveOption);
    Tally tally;
    const QStringList paks = QDir(folder).entryList({QStringLiteral("*.pk3")}, QDir::Files, QDir::Name);
    for (const QString& name : paks) {
        const QString path = folder + QLatin1Char('/') + name;
        QStringList members;
        PakCursor cursor;
        for (int code = GetFirstInPak(path, cursor); code == 0; code = GetNextInPak(cursor))
            if (wanted.match(pakMemberName(cursor)).hasMatch())
                members << pakMemberName(cursor);
        ClosePakCursor(cursor);
        for (const QString& member : members) {
            QImage picture;
            QString reason;
            if (GetPictureFromPak(path, member, picture, &reason) && !picture.isNull())
                ++tally.decoded;
            else
                tally.rejected << name + QLatin1Char(':') + member + QLatin1Char(' ') + reason;
        }
    }
    return tally;
}

TEST(RealPaks, FixtureLevelShotsDecode)
{
    REELCASTER_NEED_FIXTURES("pk3");
    const Tally tally = decodeLevelShotsAndIcons(testsupport::fixtureFolder("pk3"));
    EXPECT_EQ(tally.decoded, 2);
    EXPECT_EQ(tally.rejected, QStringList());

    // The uncompressed, footerless 24-bit level shot, rows from the bottom; the expected
    // pixels are its raw bytes read by hand.
    QImage shot;
    ASSERT_TRUE(GetPictureFromPak(testsupport::fixtureFolder("pk3") + QStringLiteral("de4th_run2.pk3"),
                                  QStringLiteral("levelshots\\de4th_run2.tga"), shot));
    ASSERT_EQ(shot.size(), QSize(640, 480));
    EXPECT_EQ(shot.pixel(0, 0), 0xFF74787Au);
    EXPECT_EQ(shot.pixel(639, 0), 0xFF787A7Eu);
    EXPECT_EQ(shot.pixel(0, 479), 0xFF2E74A8u);
    EXPECT_EQ(shot.pixel(320, 240), 0xFF70A6FFu);
    EXPECT_EQ(shot.pixel(100, 400), 0xFF4E524Eu);
}

TEST(RealPaks, OpenArenaLevelShotsAndIconsDecode)
{
    const QString folder = QStringLiteral("/usr/share/games/openarena/baseoa");
    if (!QFileInfo(folder).isDir())
        GTEST_SKIP() << "OpenArena is not installed (" << folder.toStdString() << ")";
    const Tally tally = decodeLevelShotsAndIcons(folder);
    std::cout << "OpenArena level shots and icons: " << tally.decoded << " decoded, " << tally.rejected.size()
              << " rejected\n";
    RecordProperty("decoded", tally.decoded);
    RecordProperty("rejected", int(tally.rejected.size()));
    EXPECT_GT(tally.decoded, 100);
    EXPECT_EQ(tally.rejected, QStringList());
}

} // namespace

namespace {

// reelcaster-cli pak picture: the program's decoders behind a PNG file.
TEST_F(PictureFromPakTest, CliWritesThePictureAsPngOrNamesTheDecodersReason)
{
    struct Case {
        const char* what;
        const char* member;
        int exitCode;
        const char* out;      // stdout
        const char* errPart;  // in stderr
    };
    const Case cases[] = {
        {"icon, written with slashes", "models/players/visor/icon_default.tga", 0, "3\t2\n", ""},
        {"icon, written as the game does", "models\\players\\visor\\ICON_DEFAULT.tga", 0, "3\t2\n", ""},
        {"TGA cut short", "models/players/visor/icon_cut.tga", 4, "",
         "reelcaster-cli: models/players/visor/icon_cut.tga: TGA picture of 3 x 2 pixels truncated"},
        {"a JPEG named .tga", "levelshots/jpeg_named.tga", 4, "", "TGA colour map type 216 is not supported"},
        {"member not in the pak", "levelshots/q3dm17.jpg", 3, "", "no member levelshots/q3dm17.jpg in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString png = dir.filePath(QStringLiteral("out.png"));
        QFile::remove(png);
        const testsupport::CliRun run =
            testsupport::runCli({QStringLiteral("pak"), QStringLiteral("picture"), pak, QLatin1String(c.member), png});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, QLatin1String(c.out));
        EXPECT_TRUE(run.err.contains(QLatin1String(c.errPart))) << run.err.toStdString();
        if (c.exitCode == 0) {
            QImage written(png);
            ASSERT_FALSE(written.isNull());
            EXPECT_EQ(pixelsOf(written.convertToFormat(QImage::Format_ARGB32)), expectedFor({10, 32}));
        } else {
            EXPECT_FALSE(QFileInfo::exists(png));
        }
    }
}

} // namespace
