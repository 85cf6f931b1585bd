/*
 * Decodes Targa pictures, true colour or 8-bit grey, plain or run-length packed. decodeTga first
 * settles from the header whether type, depth and size are acceptable and whether the data could
 * hold that many pixels, and only then allocates the image. decodePixels, instantiated for each
 * pixel size, reads the data and uses Placer to map file order onto image rows. The work is done
 * in a local image that is moved into `picture` at the very end, so a failure halfway leaves the
 * caller's picture alone.
 */
#include "media/TgaDecoder.h"

#include "media/PictureBudget.h"

#include <cstring>

namespace media {
namespace {

// The last header byte decodeTga reads is number 17, so one comparison with this size covers all
// its header reads.
constexpr std::size_t HeaderSize = 18;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

std::uint32_t le16(const std::uint8_t* p)
{
    // Put together byte by byte, so neither alignment nor the machine's byte order matters: 00 04
    // gives 1024.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}

// One stored pixel as the destination stores it: BGR(A) bytes as a 0xAARRGGBB word, grey as
// its byte.
template <int Bytes>
inline auto pixelAt(const std::uint8_t* s)
{
    // Only the chosen branch is compiled, so the return type is a 32-bit word for colour and a
    // byte for grey; decodePixels takes its pixel type from it. Three-byte pixels become opaque:
    // 10 20 30 (hex) gives 0xFF302010.
    if constexpr (Bytes == 4)
        return std::uint32_t(s[3]) << 24 | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
    else if constexpr (Bytes == 3)
        return 0xFF000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
    else
        return std::uint8_t(s[0]);
}

// Places the pixels in file order: rows from the bottom unless the origin is at the top,
// each row from the right when the file says so.
template <typename T>
class Placer {
public:
    // Keeps raw pointers into the image's pixels, so the image must outlive the placer and have at
    // least one row.
    Placer(QImage& image, bool topOrigin, bool rightToLeft)
        : bits_(image.bits()), stride_(image.bytesPerLine()), width_(image.width()), height_(image.height()),
          top_(topOrigin), rtl_(rightToLeft)
    {
        line_ = rowPointer(0);
    }
    void put(T value)
    {
        line_[rtl_ ? width_ - 1 - col_ : col_] = value;
        if (++col_ == width_) {
            col_ = 0;
            // After the last pixel line_ stays on the last row, so no pointer outside the image is
            // formed. Nothing here stops a further put, so callers must stop at width times height
            // pixels.
            if (++row_ < height_)
                line_ = rowPointer(row_);
        }
    }
    T* rowPointer(int fileRow) const
    {
        // Rows are stepped by the stride, not the width, because QImage pads its lines to 4 bytes:
        // a grey row of 5 pixels takes 8. With a bottom origin and 3 rows, file row 0 lands on
        // image row 2.
        return reinterpret_cast<T*>(bits_ + qsizetype(top_ ? fileRow : height_ - 1 - fileRow) * stride_);
    }

private:
    std::uint8_t* bits_;
    qsizetype stride_;
    int width_, height_;
    bool top_, rtl_;
    T* line_ = nullptr;
    int row_ = 0, col_ = 0;
};

// Decodes `total` pixels of `Bytes` bytes each from [src, end) into the image. The caller
// has checked that uncompressed data is long enough; run-length data is checked packet by
// packet. Returns false when the data ends first.
template <int Bytes>
bool decodePixels(const std::uint8_t* src, const std::uint8_t* end, bool rle, QImage& image, bool topOrigin,
                  bool rightToLeft)
{
    using T = decltype(pixelAt<Bytes>(src));
    const int width = image.width();
    const int height = image.height();
    Placer<T> placer(image, topOrigin, rightToLeft);
    if (!rle) {
        // Plain data running left to right is written row by row, without the column bookkeeping
        // put does for each pixel.
        if (!rightToLeft) {
            for (int row = 0; row < height; ++row) {
                T* line = placer.rowPointer(row);
                for (int col = 0; col < width; ++col, src += Bytes)
                    line[col] = pixelAt<Bytes>(src);
            }
        } else {
            const std::uint64_t total = std::uint64_t(width) * std::uint64_t(height);
            for (std::uint64_t i = 0; i < total; ++i, src += Bytes)
                placer.put(pixelAt<Bytes>(src));
        }
        return true;
    }
    std::uint64_t left = std::uint64_t(width) * std::uint64_t(height);
    while (left > 0) {
        if (src >= end)
            return false;
        const std::uint8_t head = *src++;
        // The low seven bits hold the count less one, and the top bit marks a run: 0x83 repeats
        // one pixel 4 times, 0x03 is followed by 4 separate pixels.
        std::uint64_t count = (head & 0x7Fu) + 1;
        // A packet running past the last pixel is cut there.
        if (count > left)
            count = left;
        // Subtracted before the loops below use up `count`.
        left -= count;
        if (head & 0x80u) {
            if (end - src < Bytes)
                return false;
            const T value = pixelAt<Bytes>(src);
            src += Bytes;
            while (count--)
                placer.put(value);
        } else {
            // The count is already cut to the pixels still wanted, so a last packet needs data
            // only for those.
            if (std::uint64_t(end - src) < count * Bytes)
                return false;
            for (; count; --count, src += Bytes)
                placer.put(pixelAt<Bytes>(src));
        }
    }
    return true;
}

} // namespace

bool decodeTga(const std::uint8_t* data, std::size_t size, QImage& picture, QString* error)
{
    if (!data || size < HeaderSize)
        return fail(error, QStringLiteral("TGA picture shorter than its %1-byte header").arg(HeaderSize));
    const std::uint32_t idLength = data[0];
    const std::uint32_t colorMapType = data[1];
    const std::uint32_t imageType = data[2];
    const std::uint32_t colorMapLength = le16(data + 5);
    const std::uint32_t colorMapEntryBits = data[7];
    const int width = int(le16(data + 12));
    const int height = int(le16(data + 14));
    const std::uint32_t depth = data[16];
    const std::uint32_t descriptor = data[17];

    if (colorMapType > 1)
        return fail(error, QStringLiteral("TGA colour map type %1 is not supported").arg(colorMapType));
    const bool grey = imageType == 3 || imageType == 11;
    const bool rle = imageType == 10 || imageType == 11;
    if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11)
        return fail(error, QStringLiteral("TGA image type %1 is not supported").arg(imageType));
    // From here on depth is 8, 24 or 32, the sizes decodePixels is instantiated for.
    if (grey ? depth != 8 : depth != 24 && depth != 32)
        return fail(error, QStringLiteral("TGA image type %1 with %2 bits per pixel is not supported")
                               .arg(imageType)
                               .arg(depth));
    if (width == 0 || height == 0)
        return fail(error, QStringLiteral("TGA picture of %1 x %2 pixels").arg(width).arg(height));

    // A colour map may accompany these types too; it is only skipped. Entry sizes round up to
    // whole bytes: 256 entries of 15 bits take 512 bytes.
    const std::uint64_t mapBytes =
        colorMapType == 1 ? std::uint64_t(colorMapLength) * ((colorMapEntryBits + 7) / 8) : 0;
    const std::uint64_t offset = HeaderSize + idLength + mapBytes;
    // Keeps `size - offset` below from wrapping round. An offset equal to the size passes here and
    // fails later for lack of pixels.
    if (offset > size)
        return fail(error, QStringLiteral("TGA picture truncated before its pixels"));
    const std::uint64_t bytes = depth / 8;
    // Two sides of 65535 make 4294836225 pixels, too many for an int, hence the 64-bit product.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t available = size - offset;
    // The most pixels the data can describe: every byte one, or every run packet 128.
    const std::uint64_t most = rle ? (available / (1 + bytes) + 1) * 128 : available / bytes;
    // With 400 bytes left at 24 bits, plain data holds at most 133 pixels and packed data (400 / 4
    // + 1) * 128 = 12928. For packed data this is only an upper bound; decodePixels still finds
    // data that ends early.
    if (pixels > most)
        return fail(error, QStringLiteral("TGA picture of %1 x %2 pixels truncated").arg(width).arg(height));
    if (pixels > PictureBudgetPixels)
        return fail(error, QStringLiteral("TGA picture of %1 x %2 pixels is larger than the %3 x %3 pixels a picture may have")
                               .arg(width)
                               .arg(height)
                               .arg(PictureBudgetSide));

    // The format's pixel size must match the type decodePixels writes: one byte for grey, a 32-bit
    // word for both colour depths.
    const QImage::Format format = grey ? QImage::Format_Grayscale8
                                  : depth == 32 ? QImage::Format_ARGB32
                                                : QImage::Format_RGB32;
    QImage image(width, height, format);
    if (image.isNull())
        return fail(error, QStringLiteral("no memory for a TGA picture of %1 x %2 pixels").arg(width).arg(height));
    // Bit 5 puts the first file row at the top and bit 4 the first pixel at the right; with both
    // clear the picture starts at the bottom left.
    const bool topOrigin = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    const std::uint8_t* src = data + offset;
    const std::uint8_t* end = data + size;
    const bool ok = depth == 32 ? decodePixels<4>(src, end, rle, image, topOrigin, rightToLeft)
                    : depth == 24 ? decodePixels<3>(src, end, rle, image, topOrigin, rightToLeft)
                                  : decodePixels<1>(src, end, rle, image, topOrigin, rightToLeft);
    if (!ok)
        return fail(error, QStringLiteral("TGA picture of %1 x %2 pixels truncated").arg(width).arg(height));
    picture = std::move(image);
    return true;
}

} // namespace media
