// Inflate over arbitrary input, and against zlib: whatever zlib decodes completely within
// the capacity, ours decodes to the same bytes.
#include "FuzzDecoder.h"

#include <cstring>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The output capacity varies with the input so that the full-buffer paths are reached.
    const std::size_t capacity = size ? (std::size_t(data[0]) << 10) : 0;
    std::vector<std::uint8_t> ours;
    const int r = runDecoder(data, size, capacity, [&](pak::BitReader& in, pak::OutputBuffer& out) {
        const int code = pak::inflate(in, out);
        ours.assign(out.begin, out.pos);
        return code;
    });

    std::vector<std::uint8_t> reference(capacity + 1);
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return 0;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(size);
    s.next_out = reference.data();
    s.avail_out = uInt(reference.size());
    const int z = inflate(&s, Z_FINISH);
    const std::size_t produced = s.total_out;
    inflateEnd(&s);
    if (z == Z_STREAM_END && produced <= capacity) {
        if (r != pak::DecodeOk || ours.size() != produced
            || (produced > 0 && std::memcmp(ours.data(), reference.data(), produced) != 0))
            __builtin_trap();
    }
    return 0;
}
