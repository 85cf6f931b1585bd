/*
 * Builds small archives with known contents, extracts their members by local header offset and
 * compares the returned code and bytes with what went in. Most tests go through extractAt on a
 * file in a temporary folder; the malformed deflate streams skip the archive and feed the decoder
 * from memory. The expected codes are 0 for success, 1 for a CRC mismatch, 3 for a missing pak or
 * input that ends early, 4 for a bad header or stream, 5 for an abort, 6 for an unsupported
 * method, 7 for encryption and -1 for a refused nested call; two malformed streams also give 1.
 * The message pump and key states are global, so they must be reset between tests.
 */
#include "pak/BitReader.h"
#include "pak/Decoders.h"
#include "pak/unzip.h"
#include "platform/KeyState.h"
#include "platform/Pump.h"
#include "support/ZipWriter.h"
#include "Extracted.h"
#include "TestInputs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using testsupport::ZipMember;
using testsupport::ZipWriter;

namespace {

using testsupport::Extracted;
using testsupport::extractAt;

class Unzip : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so a pump that refers to that body's
    // locals, or a held abort key, cannot reach the next test.
    void TearDown() override
    {
        platform::setMessagePump({});
        platform::setKeyDown(UnzipAbortKey, false);
    }
    // Uses EXPECT because ASSERT macros work only in functions that return void.
    QString write(const char* name, ZipWriter& w)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(w.write(path));
        return path;
    }
    QTemporaryDir dir;
};

// Our inflate against zlib's deflate: every input, level and strategy round-trips.
TEST_F(Unzip, InflatesWhatZlibDeflates)
{
    struct Input {
        const char* name;
        std::string data;
    };
    const Input inputs[] = {
        {"empty", ""},
        {"one", "Q"},
        {"zeros", std::string(300000, '\0')},
        {"pairs", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "ab"; return s; }()},
        {"text", testsupport::textBytes(200000)},
        {"random", testsupport::randomBytes(150000)},
        {"binary", testsupport::binaryBytes(200000)},
    };
    // The strategies steer zlib to different streams: Z_FIXED avoids dynamic code tables,
    // Z_HUFFMAN_ONLY emits no matches and Z_RLE limits matches to distance 1. With 7 inputs and 10
    // levels this makes 350 members.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    ZipWriter w;
    for (const Input& in : inputs)
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies)
                w.add(ZipMember{.name = std::string(in.name) + "_" + std::to_string(level) + "_" + std::to_string(strategy),
                                .data = in.data, .method = 8, .level = level, .strategy = strategy});
    // 11,010,048 bytes, far more than deflate's 32 KiB window, so the window has to slide many
    // times. Only four levels are tried.
    const std::string big = testsupport::binaryBytes(10 * 1024 * 1024) + testsupport::textBytes(512 * 1024);
    for (int level : {0, 1, 6, 9})
        w.add(ZipMember{.name = "big_" + std::to_string(level), .data = big, .method = 8, .level = level});
    const QString path = write("deflate.zip", w);
    for (std::size_t i = 0; i < w.members().size(); ++i) {
        const ZipMember& m = w.members()[i];
        const Extracted e = extractAt(path, w.headerOffsets()[i], std::uint32_t(m.data.size()));
        ASSERT_EQ(e.code, 0) << m.name;
        // Compared inside ASSERT_TRUE so that a failure prints the member's name and not megabytes
        // of binary data.
        ASSERT_TRUE(e.bytes == m.data) << m.name;
    }
}

TEST_F(Unzip, HonoursCapacityCrcAndHeaderRules)
{
    const std::string demo = testsupport::binaryBytes(100000);
    ZipWriter w;
    w.add(ZipMember{.name = "demo.dm3", .data = demo, .method = 8});                 // 0
    w.add(ZipMember{.name = "empty_stored", .data = ""});                             // 1
    w.add(ZipMember{.name = "empty_deflated", .data = "", .method = 8});              // 2
    w.add(ZipMember{.name = "stored.txt", .data = "stored bytes"});                    // 3
    w.add(ZipMember{.name = "dd.dm3", .data = demo, .method = 8, .dataDescriptor = true}); // 4
    w.add(ZipMember{.name = "locked", .data = "secret", .flags = 0x1});                // 5
    w.add(ZipMember{.name = "m9", .data = "nine"});                                    // 6
    std::string bytes = w.bytes();
    // The method field is at byte 8 of a local header. The central directory keeps its old value,
    // so code 6 shows that extraction goes by the local header.
    bytes[w.headerOffsets()[6] + 8] = 9; // method 9 in the local header
    std::string damaged = bytes;
    // 30 bytes of fixed header, 10 of the name "stored.txt", then index 2 of the data: 'o' (0x6F)
    // becomes 'n' (0x6E), which gives "stnred bytes".
    damaged[w.headerOffsets()[3] + 30 + 10 + 2] ^= 1; // one stored byte changed
    const QString path = dir.filePath(QStringLiteral("rules.pk3"));
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.pk3"));
    const QString cutPath = dir.filePath(QStringLiteral("cut.pk3"));
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    ASSERT_TRUE(testsupport::writeFile(damagedPath, damaged));
    // Keeps the first member's 30-byte header, its 8-byte name and 5000 bytes of compressed data.
    // The central directory is cut off too, but extraction by offset does not depend on it.
    ASSERT_TRUE(testsupport::writeFile(cutPath, bytes.substr(0, w.headerOffsets()[0] + 30 + 8 + 5000)));
    const auto off = w.headerOffsets();

    struct Case {
        const char* what;
        QString path;
        std::uint32_t offset;
        std::uint32_t capacity;
        int code;
        std::string bytes;
    };
    // A capacity below the member's size is no error: the first bytes arrive with code 0. The
    // offset 0xFFFFFFF0 becomes -16 in extractAt's cast to a signed value, while 0x7FFFFFF0 stays
    // positive and lies past the end of the file.
    const Case cases[] = {
        {"whole", path, off[0], 100000, 0, demo},
        {"beginning", path, off[0], 1000, 0, demo.substr(0, 1000)},
        {"empty stored", path, off[1], 0, 0, ""},
        {"empty deflated", path, off[2], 0, 0, ""},
        {"stored", path, off[3], 12, 0, "stored bytes"},
        {"stored beginning", path, off[3], 5, 0, "store"},
        {"crc mismatch", damagedPath, off[3], 12, 1, "stnred bytes"},
        {"data descriptor", path, off[4], 100000, 0, demo},
        {"encrypted", path, off[5], 6, 7, ""},
        {"method 9", path, off[6], 4, 6, ""},
        {"not a header", path, off[0] + 1, 10, 4, ""},
        {"negative offset", path, 0xFFFFFFF0u, 10, 4, ""},
        {"beyond the pak", path, 0x7FFFFFF0u, 10, 4, ""},
        {"missing pak", dir.filePath(QStringLiteral("nope.pk3")), 0, 10, 3, ""},
    };
    for (const Case& k : cases) {
        const Extracted e = extractAt(k.path, k.offset, k.capacity);
        EXPECT_EQ(e.code, k.code) << k.what;
        // A CRC mismatch still delivers all the bytes, so they are compared for code 1 as well.
        // For the other codes the buffer's content is left open.
        if (k.code <= 1)
            EXPECT_TRUE(e.bytes == k.bytes) << k.what;
    }
    // Compressed data cut short: the decoder runs out of input.
    EXPECT_EQ(extractAt(cutPath, off[0], 100000).code, 3);
}

// Corrupt deflate streams, decoded from memory.
TEST(Inflate, RejectsMalformedStreams)
{
    // Packs values least significant bit first, as deflate does. Huffman codes go the other way
    // round, so their bits have to be put one at a time.
    struct Bits {
        std::string bytes;
        std::uint32_t acc = 0;
        int n = 0;
        Bits& put(std::uint32_t v, int count)
        {
            for (int i = 0; i < count; ++i) {
                acc |= ((v >> i) & 1u) << n;
                if (++n == 8) {
                    bytes += char(acc);
                    acc = 0;
                    n = 0;
                }
            }
            return *this;
        }
        // The last partial byte is filled up with zero bits.
        std::string done()
        {
            if (n)
                bytes += char(acc);
            return bytes;
        }
    };
    // Dynamic header: HLIT 0 (257), HDIST 0 (1), HCLEN 15 (19), code length codes all 3
    // bits except that the first few decide; used as a base for repeat overruns.
    auto dynamicWith = [](int repeatSymbol) {
        Bits b;
        // Final block, type 2 (dynamic codes), then the three counts.
        b.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
        // Code length code lengths in the transmission order 16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15:
        // give 16, 17, 18 and 0 length 2 (codes 00,01,10,11 for 0,16,17,18 in symbol order).
        const int lens[19] = {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int l : lens)
            b.put(std::uint32_t(l), 3);
        // Canonical codes: 0 -> 00, 16 -> 01, 17 -> 10, 18 -> 11 (sent most significant bit first).
        auto code = [&](int c) { b.put(std::uint32_t((c >> 1) & 1), 1).put(std::uint32_t(c & 1), 1); };
        // 257 literal/length codes and 1 distance code make 258 lengths, so three places are left
        // for the repeat symbol that follows.
        for (int i = 0; i < 255; ++i)
            code(0); // 255 of the 258 lengths
        code(repeatSymbol == 16 ? 1 : repeatSymbol == 17 ? 2 : 3);
        // Every extra bit is set to get the longest repeat: 3 + 3 = 6 for symbol 16, 3 + 7 = 10
        // for 17 and 11 + 127 = 138 for 18. Each overruns the three places left.
        b.put(repeatSymbol == 18 ? 127 : 7, repeatSymbol == 16 ? 2 : repeatSymbol == 17 ? 3 : 7);
        // The zero bytes keep the input from ending right after the repeat, so the result comes
        // from the overrun and not from a lack of data.
        return b.done() + std::string(64, '\0');
    };
    const std::string valid = testsupport::deflateRaw("hello hello hello hello", 9);
    struct Case {
        const char* what;
        std::string stream;
        int code;
    };
    // The stored block gives its length as 5 and repeats 5 where the complement 0xFFFA belongs.
    // Its string needs the explicit size of 10 because it contains zero bytes. Overruns by symbols
    // 16 and 17 are expected to give 1, but one by 18 gives 4.
    const Case cases[] = {
        {"valid", valid, 0},
        {"block type 3", Bits().put(1, 1).put(3, 2).done(), 4},
        {"stored length check", std::string("\x01\x05\x00\x05\x00hello", 10), 4},
        {"distance too far", Bits().put(1, 1).put(1, 2).put(0b0000011, 7).put(0, 5).done(), 4},
        {"repeat 16 past the end", dynamicWith(16), 1},
        {"repeat 17 past the end", dynamicWith(17), 1},
        {"repeat 18 past the end", dynamicWith(18), 4},
        {"truncated", valid.substr(0, valid.size() / 2), 3},
        {"nothing", "", 3},
    };
    for (const Case& k : cases) {
        pak::MemorySource source(reinterpret_cast<const std::uint8_t*>(k.stream.data()), k.stream.size());
        pak::BitReader in(source);
        // Far more room than the 23 bytes of the valid text, so a full output buffer does not
        // decide that case.
        std::vector<std::uint8_t> out(1000);
        pak::OutputBuffer buffer{out.data(), out.data(), out.data() + out.size()};
        EXPECT_EQ(pak::inflate(in, buffer), k.code) << k.what;
    }
}

// A member big enough for many 2048-byte chunks, one that fits in the first chunk, and a
// stored one: which of them the held abort key stops.
TEST_F(Unzip, AbortKeyStopsAtChunkBoundaries)
{
    ZipWriter w;
    const std::string large = testsupport::randomBytes(60000);
    const std::string small = testsupport::textBytes(3000);
    w.add(ZipMember{.name = "large", .data = large, .method = 8, .level = 1});
    w.add(ZipMember{.name = "small", .data = small, .method = 8});
    w.add(ZipMember{.name = "stored", .data = "tiny stored member"});
    const QString path = write("abort.pk3", w);
    struct Case {
        std::size_t member;
        int code;
    };
    // Code expected while the key is held. The small deflated member finishes before the key
    // matters, but the stored one is stopped although it is tiny.
    const Case cases[] = {{0, 5}, {1, 0}, {2, 5}};
    // The round without the key comes first and shows that all three members extract normally, so
    // a later 5 can only come from the key.
    for (bool held : {false, true}) {
        platform::setKeyDown(UnzipAbortKey, held);
        for (const Case& k : cases) {
            const ZipMember& m = w.members()[k.member];
            EXPECT_EQ(extractAt(path, w.headerOffsets()[k.member], std::uint32_t(m.data.size())).code,
                      held ? k.code : 0)
                << m.name << (held ? " held" : "");
        }
    }
    // Another key held down changes nothing.
    platform::setKeyDown(UnzipAbortKey, false);
    platform::setKeyDown(Qt::Key_Escape, true);
    EXPECT_EQ(extractAt(path, w.headerOffsets()[0], std::uint32_t(large.size())).code, 0);
    // TearDown releases only the abort key, so this one has to be released here.
    platform::setKeyDown(Qt::Key_Escape, false);
}

TEST_F(Unzip, PumpsMessagesAndRefusesNestedExtractions)
{
    ZipWriter w;
    const std::string data = testsupport::randomBytes(40000);
    w.add(ZipMember{.name = "a", .data = data, .method = 8, .level = 1});
    const QString path = write("pump.pk3", w);
    int pumps = 0;
    std::vector<int> nested;
    platform::setMessagePump([&] {
        // Exactly one nested attempt, made while the outer extraction is under way.
        if (++pumps == 3) {
            std::uint8_t b[16];
            std::uint32_t n = sizeof b;
            nested.push_back(unzipfiletomemory(path, b, n, 0));
        }
    });
    const Extracted e = extractAt(path, 0, std::uint32_t(data.size()));
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(e.bytes == data);
    // Random bytes hardly compress, so the deflated data is about 40000 bytes long: 40000 / 2048
    // gives at least 19 pumps.
    EXPECT_GE(pumps, int(40000 / 2048)); // one per chunk at least
    EXPECT_EQ(nested, std::vector<int>{-1});
    // Afterwards extraction is free again.
    platform::setMessagePump({});
    EXPECT_EQ(extractAt(path, 0, std::uint32_t(data.size())).code, 0);
}

TEST_F(Unzip, TakesOverAnExtractionThatStoppedPumping)
{
    ZipWriter w;
    w.add(ZipMember{.name = "a", .data = testsupport::randomBytes(10000), .method = 8, .level = 1});
    const QString path = write("stale.pk3", w);
    int pumps = 0;
    // A value that none of the expected codes has, so a nested call that was never made cannot
    // pass for a success.
    int nested = 99;
    platform::setMessagePump([&] {
        // Pump calls made during the nested extraction raise the count past 2, so they neither
        // sleep nor nest again.
        if (++pumps == 2) {
            // The running extraction goes quiet for longer than the stale limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(UnzipStaleMs + 200));
            std::uint8_t b[16];
            std::uint32_t n = sizeof b;
            nested = unzipfiletomemory(path, b, n, 0);
        }
    });
    // The outer extraction still completes with code 0 after the nested one has run inside its
    // pump.
    EXPECT_EQ(extractAt(path, 0, 10000).code, 0);
    EXPECT_EQ(nested, 0);
}

} // namespace
