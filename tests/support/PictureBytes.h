#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>

// Picture files for the paks the tests write: JPEG through Qt, Targa written by hand.
namespace testsupport {

// A picture of one colour.
inline QImage filledImage(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The bytes of a JPEG file of image.
inline std::string jpegOf(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", quality);
    return bytes.toStdString();
}

// The bytes of an uncompressed 32-bit Targa file of image, top row first.
inline std::string targaOf(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    out[12] = char(img.width() & 0xFF);
    out[13] = char(img.width() >> 8);
    out[14] = char(img.height() & 0xFF);
    out[15] = char(img.height() >> 8);
    out[16] = 32;
    out[17] = 0x28; // top-left origin, 8 alpha bits
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            out += char(qBlue(p));
            out += char(qGreen(p));
            out += char(qRed(p));
            out += char(qAlpha(p));
        }
    return out;
}

// The bytes of a valid run-length 24-bit Targa file of width x height pixels of one colour,
// rows from the top, in packets of 128 pixels (4 bytes each: 32768 x 32768 takes 32 MiB).
inline std::string runLengthTargaOf(int width, int height, const QColor& colour)
{
    std::string out(18, '\0');
    out[2] = 10; // run-length true colour
    out[12] = char(width & 0xFF);
    out[13] = char(width >> 8);
    out[14] = char(height & 0xFF);
    out[15] = char(height >> 8);
    out[16] = 24;
    out[17] = 0x20; // top-left origin
    const std::string pixel{char(colour.blue()), char(colour.green()), char(colour.red())};
    std::uint64_t left = std::uint64_t(width) * std::uint64_t(height);
    out.reserve(out.size() + (left + 127) / 128 * 4);
    while (left > 0) {
        const std::uint64_t run = left < 128 ? left : 128;
        out += char(0x80 | (run - 1));
        out += pixel;
        left -= run;
    }
    return out;
}

// A JPEG file changed to claim another frame: its frame header (the first SOFn segment
// found by walking the segments) gets the marker `sof` (0xC0..0xCF) and the size
// width x height; the coded data stays as it was. A comment segment of `padding` bytes
// (at most 65533) goes before the frame, making the file larger without adding pixels.
inline std::string jpegClaiming(std::string jpeg, unsigned char sof, int width, int height, int padding = 0)
{
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8
                                 | static_cast<unsigned char>(jpeg[at + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        jpeg[at + 1] = char(sof);
        jpeg[at + 5] = char(height >> 8);
        jpeg[at + 6] = char(height & 0xFF);
        jpeg[at + 7] = char(width >> 8);
        jpeg[at + 8] = char(width & 0xFF);
        if (padding > 0) {
            std::string comment{char(0xFF), char(0xFE), char((padding + 2) >> 8), char((padding + 2) & 0xFF)};
            comment.append(std::size_t(padding), 'x');
            jpeg.insert(at, comment);
        }
        break;
    }
    return jpeg;
}

} // namespace testsupport
