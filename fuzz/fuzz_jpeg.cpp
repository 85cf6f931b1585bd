// Our JPEG decoder (libjpeg behind its jumping error manager) over arbitrary input: it
// either refuses with a reason or gives a picture, within the fuzzer's memory and time
// limits however large a picture the header claims.
#include "media/JpegDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QImage picture;
    QString error;
    if (media::decodeJpeg(data, size, picture, &error)) {
        if (picture.isNull() || !error.isEmpty())
            __builtin_trap();
    } else if (error.isEmpty() || !picture.isNull()) {
        __builtin_trap();
    }
    return 0;
}
