#include "pak/BitReader.h"

namespace pak {

bool BitReader::fetch()
{
    if (ended_)
        return false;
    const std::uint8_t* data = nullptr;
    const std::size_t n = source_.nextChunk(data);
    if (source_.aborted)
        attention_ = true;
    if (n == 0) {
        ended_ = true;
        return false;
    }
    next_ = data;
    end_ = data + n;
    return true;
}

void BitReader::refillSlow()
{
    // Bits above count_ may hold bytes loaded ahead; drop them before adding bytes singly.
    bits_ &= count_ ? (~std::uint64_t(0) >> (64 - count_)) : 0;
    while (count_ <= 56) {
        if (next_ == end_ && !fetch()) {
            padding_ += int(63 - count_);
            count_ = 63;
            attention_ = true;
            return;
        }
        bits_ |= std::uint64_t(*next_++) << count_;
        count_ += 8;
    }
}

bool BitReader::readBytes(std::uint8_t* to, std::size_t n)
{
    while (n > 0 && int(count_) - padding_ >= 8) {
        *to++ = std::uint8_t(bits_);
        consume(8);
        --n;
    }
    if (n == 0)
        return true;
    // The buffer holds no real whole byte any more: continue straight from the chunks.
    bits_ = 0;
    count_ = 0;
    padding_ = 0;
    while (n > 0) {
        if (next_ == end_ && !fetch()) {
            padding_ = 0;
            attention_ = true;
            ended_ = true;
            return false;
        }
        std::size_t k = std::size_t(end_ - next_);
        if (k > n)
            k = n;
        std::memcpy(to, next_, k);
        to += k;
        next_ += k;
        n -= k;
    }
    return true;
}

} // namespace pak
