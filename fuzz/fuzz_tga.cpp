// Our TGA decoder over arbitrary input: it either refuses with a reason or gives a picture
// whose size the input can describe, and never reads outside the input (the sanitizers see
// to that).
#include "media/TgaDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QImage picture;
    QString error;
    if (media::decodeTga(data, size, picture, &error)) {
        const std::uint64_t pixels = std::uint64_t(picture.width()) * std::uint64_t(picture.height());
        // At most 128 pixels per packet of at least two bytes after the 18-byte header.
        if (picture.isNull() || !error.isEmpty() || size < 19 || pixels > (size / 2 + 1) * 128)
            __builtin_trap();
    } else if (error.isEmpty() || !picture.isNull()) {
        __builtin_trap();
    }
    return 0;
}
