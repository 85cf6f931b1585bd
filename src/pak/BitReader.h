#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pak {

// Where compressed bytes come from, a chunk at a time.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // Points `data` at the next chunk and returns its size; 0 when the input has ended.
    virtual std::size_t nextChunk(const std::uint8_t*& data) = 0;
    // Set by the source when the abort key was found held down.
    bool aborted = false;
};

// A chunk that is all the input (decoding from memory).
class MemorySource : public ChunkSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t nextChunk(const std::uint8_t*& data) override
    {
        data = data_;
        const std::size_t n = size_;
        size_ = 0;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Least-significant-bit-first reader with a 64-bit buffer. Once the input has ended it
// supplies zero bits and counts them as padding; overrun() tells whether a decoder has
// consumed any of them, which means the compressed data ran out.
class BitReader {
public:
    explicit BitReader(ChunkSource& source) : source_(source) {}

    // At least 56 bits in the buffer afterwards (padding included).
    inline void refill()
    {
        if (end_ - next_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, next_, 8);
            bits_ |= v << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            refillSlow();
        }
    }
    inline std::uint64_t peek() const { return bits_; }
    inline void consume(unsigned n)
    {
        bits_ >>= n;
        count_ -= n;
    }
    inline std::uint32_t take(unsigned n) // n <= 32
    {
        if (count_ < n)
            refill();
        const std::uint32_t v = std::uint32_t(bits_ & ((std::uint64_t(1) << n) - 1));
        consume(n);
        return v;
    }
    inline unsigned count() const { return count_; }
    // Something changed that the decoders must look at: an abort, or padding began.
    inline bool attention() const { return attention_; }
    bool aborted() const { return source_.aborted; }
    bool overrun() const { return int(count_) < padding_; }

    void alignToByte()
    {
        const int real = int(count_) - padding_;
        if (real > 0)
            consume(unsigned(real) & 7u);
    }
    // Copies whole bytes (after alignToByte); false when the input ended first.
    bool readBytes(std::uint8_t* to, std::size_t n);

private:
    void refillSlow();
    bool fetch();

    ChunkSource& source_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    int padding_ = 0;
    bool ended_ = false;
    bool attention_ = false;
};

} // namespace pak
