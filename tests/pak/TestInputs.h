#pragma once
// Generated inputs for the decoder tests and the benchmark.
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string randomBytes(std::size_t n, std::uint32_t seed = 1)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = char(seed >> 24);
    }
    return s;
}

// Text-like input: words from a small vocabulary with punctuation and line ends.
inline std::string textBytes(std::size_t n, std::uint32_t seed = 7)
{
    static const char* words[] = {"the", "demo", "arena", "rocket", "rail", "frag", "player", "map",
                                  "quake", "level", "shot", "health", "armor", "server", "time",
                                  "capture", "flag", "of", "and", "a", "with", "fast", "slow"};
    std::string s;
    s.reserve(n + 16);
    while (s.size() < n) {
        seed = seed * 1664525u + 1013904223u;
        s += words[(seed >> 16) % (sizeof words / sizeof *words)];
        s += (seed & 0x1F) == 0 ? ".\r\n" : " ";
    }
    s.resize(n);
    return s;
}

// Binary-like input: structured records, runs and noise.
inline std::string binaryBytes(std::size_t n, std::uint32_t seed = 3)
{
    std::string s;
    s.reserve(n + 64);
    while (s.size() < n) {
        seed = seed * 1664525u + 1013904223u;
        switch (seed >> 30) {
        case 0: s.append(std::size_t(seed >> 20 & 255), char(seed & 0xFF)); break;
        case 1: s += randomBytes(64, seed); break;
        default: {
            const std::uint32_t rec[4] = {seed & 0xFFFF, 100, seed >> 16, 0x3F800000};
            s.append(reinterpret_cast<const char*>(rec), sizeof rec);
        }
        }
    }
    s.resize(n);
    return s;
}

// Bits least significant first, as the ZIP methods read them.
class BitWriter {
public:
    void put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            if (count_ == 0)
                out_ += '\0';
            if ((value >> i) & 1u)
                out_.back() = char(out_.back() | (1 << count_));
            count_ = (count_ + 1) & 7;
        }
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
    int count_ = 0;
};

// A reduced stream (factor 1, method 2) of one 'A' and then `runs` copies of 385 bytes at
// distance 1 (DLE, 127, 255, 0), with no follower sets: 1 + 385 x runs bytes of 'A'.
inline std::string reducedRuns(std::size_t runs)
{
    BitWriter w;
    for (int set = 0; set < 256; ++set)
        w.put(0, 6);
    w.put('A', 8);
    for (std::size_t i = 0; i < runs; ++i) {
        w.put(144, 8);
        w.put(127, 8);
        w.put(255, 8);
        w.put(0, 8);
    }
    return w.bytes();
}

} // namespace testsupport
