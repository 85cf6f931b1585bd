#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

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

} // namespace testsupport
