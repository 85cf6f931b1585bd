// What a member declares is only a claim: declared sizes far beyond what the compressed
// data can give, data that runs past its declared size, and paks that are no regular
// files. Crafted paks, written to disk and read back through the real extraction and CLI.
#include "pak/BitReader.h"
#include "pak/Decoders.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/Pump.h"
#include "support/CliRun.h"
#include "support/SpecialFiles.h"
#include "support/ZipWriter.h"
#include "Extracted.h"
#include "TestInputs.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ZipMember;
using testsupport::ZipWriter;

namespace {

// Sets a member's declared size (and, when given, its CRC) in its local header and in its
// central-directory record.
void declare(std::string& zip, std::uint32_t headerOffset, std::uint32_t size, const std::uint32_t* crc = nullptr)
{
    auto put32 = [&zip](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    put32(headerOffset + 22, size);
    if (crc)
        put32(headerOffset + 14, *crc);
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        const auto* r = reinterpret_cast<const unsigned char*>(zip.data() + at);
        const std::uint32_t offset = r[42] | (r[43] << 8) | (r[44] << 16) | (std::uint32_t(r[45]) << 24);
        if (offset != headerOffset)
            continue;
        put32(at + 24, size);
        if (crc)
            put32(at + 16, *crc);
    }
}

using testsupport::Extracted;
using testsupport::extractAt;

// Hands out its data in small chunks and counts how many were asked for.
class CountingSource : public pak::ChunkSource {
public:
    explicit CountingSource(const std::string& data) : data_(data) {}
    std::size_t nextChunk(const std::uint8_t*& data) override
    {
        const std::size_t n = std::min<std::size_t>(256, data_.size() - at_);
        if (n == 0)
            return 0;
        ++asked;
        data = reinterpret_cast<const std::uint8_t*>(data_.data() + at_);
        at_ += n;
        return n;
    }
    int asked = 0;

private:
    const std::string& data_;
    std::size_t at_ = 0;
};

using CliResult = testsupport::LimitedCliRun;

// The CLI as a process, under a shell's limits (e.g. testsupport::cliMemoryLimit()).
CliResult runCli(const QStringList& args, const QString& limits = QString())
{
    return testsupport::runCliUnder(limits, args);
}

class DeclaredSizes : public ::testing::Test {
protected:
    void TearDown() override { platform::setMessagePump({}); }
    QString write(const char* name, const std::string& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    QTemporaryDir dir;
};

// The reduce decoder stops at the end of the buffer, however large the declared size: a
// quick read of a member declaring 4 GiB reads only the first chunks of its input.
TEST(Unreduce, StopsWhenTheBufferIsFull)
{
    const std::string stream = testsupport::reducedRuns(200000); // 800 KB giving 77 MB
    struct Case {
        std::uint64_t declared;
        std::size_t capacity;
        int code;
        std::size_t written;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 1000, pak::DecodeFull, 1000},
        {0xFFFFFFFFu, 0, pak::DecodeFull, 0},
        {1 + 385 * 10, 100000, pak::DecodeOk, 1 + 385 * 10},        // the declared size ends it
        {1 + 385 * 10, 1 + 385 * 10, pak::DecodeOk, 1 + 385 * 10},  // exactly full: done, not "full"
    };
    for (const Case& k : cases) {
        CountingSource source(stream);
        pak::BitReader in(source);
        std::vector<std::uint8_t> out(k.capacity + 1, 'x');
        pak::OutputBuffer buffer{out.data(), out.data(), out.data() + k.capacity};
        EXPECT_EQ(pak::unreduce(in, buffer, 1, k.declared), k.code) << k.declared << " in " << k.capacity;
        ASSERT_EQ(buffer.written(), k.written);
        EXPECT_EQ(std::string(out.begin(), out.begin() + std::ptrdiff_t(k.written)), std::string(k.written, 'A'));
        EXPECT_EQ(out[k.capacity], 'x') << "nothing written past the buffer";
        EXPECT_LE(source.asked, 2) << "the decoder went on reading after its buffer was full";
    }
}

// A quick read of a crafted 800 KB reduced member declaring 4 GiB: the first 1000 bytes,
// without reading (and pumping messages for) the rest of the member. The same member with
// its true size and CRC extracts whole.
TEST_F(DeclaredSizes, QuickReadOfAHugeDeclaredMemberReadsOnlyItsStart)
{
    const std::string stream = testsupport::reducedRuns(200000);
    const std::string plain(1 + 385 * 200000, 'A');
    ZipWriter w;
    w.add(ZipMember{.name = "demos/huge.dm3", .data = stream, .method = 2});
    w.add(ZipMember{.name = "demos/true.dm3", .data = stream, .method = 2});
    std::string zip = w.bytes();
    declare(zip, w.headerOffsets()[0], 0xFFFFFFFFu);
    const std::uint32_t crc = testsupport::zipCrc(plain);
    declare(zip, w.headerOffsets()[1], std::uint32_t(plain.size()), &crc);
    const QString path = write("huge.pk3", zip);

    int pumps = 0;
    platform::setMessagePump([&pumps] { ++pumps; });
    const Extracted quick = extractAt(path, w.headerOffsets()[0], 1000);
    EXPECT_EQ(quick.code, 0);
    EXPECT_EQ(quick.bytes, std::string(1000, 'A'));
    EXPECT_LE(pumps, 3) << "one pump per 2048-byte chunk: the whole member was read";

    const Extracted whole = extractAt(path, w.headerOffsets()[1], std::uint32_t(plain.size()));
    EXPECT_EQ(whole.code, 0);
    EXPECT_TRUE(whole.bytes == plain);
}

// A whole extraction (room for the declared size) always checks the CRC, also when the
// data runs on past the declared size; only a smaller buffer takes a beginning unchecked.
TEST_F(DeclaredSizes, WholeExtractionAlwaysChecksTheCrc)
{
    const std::string data = testsupport::textBytes(2000);
    const std::string first = data.substr(0, 1000);
    const std::uint32_t crcOfFirst = testsupport::zipCrc(first);
    ZipWriter w;
    // Deflated 2000 bytes that declare 1000: one keeps the CRC of all 2000 bytes, one
    // carries the CRC of the declared 1000.
    w.add(ZipMember{.name = "runs_on_bad_crc", .data = data, .method = 8});
    w.add(ZipMember{.name = "runs_on_good_crc", .data = data, .method = 8});
    w.add(ZipMember{.name = "stored_runs_on", .data = data});
    w.add(ZipMember{.name = "stored_short", .data = "five!"});
    std::string zip = w.bytes();
    declare(zip, w.headerOffsets()[0], 1000);
    declare(zip, w.headerOffsets()[1], 1000, &crcOfFirst);
    declare(zip, w.headerOffsets()[2], 1000);
    declare(zip, w.headerOffsets()[3], 6); // more than its 5 stored bytes can be
    const QString path = write("runs_on.pk3", zip);
    struct Case {
        int member;
        std::uint32_t capacity;
        int code;
        const std::string* bytes; // null: not looked at
    };
    const Case cases[] = {
        {0, 1000, 1, nullptr}, {0, 5000, 1, nullptr},    {0, 999, 0, nullptr},
        {1, 1000, 0, &first},  {1, 5000, 0, &first},     {2, 1000, 1, nullptr},
        {2, 5000, 1, nullptr}, {3, 6, 4, nullptr},       {3, 5, 0, nullptr},
    };
    for (const Case& k : cases) {
        const Extracted e = extractAt(path, w.headerOffsets()[std::size_t(k.member)], k.capacity);
        EXPECT_EQ(e.code, k.code) << "member " << k.member << ", capacity " << k.capacity;
        if (k.bytes) {
            EXPECT_TRUE(e.bytes == *k.bytes) << "member " << k.member << ", capacity " << k.capacity;
        } else if (k.code == 0) {
            EXPECT_TRUE(e.bytes == (k.member == 3 ? std::string("five!") : data.substr(0, k.capacity)));
        }
    }
}

// Members near the greatest expansion of their method still extract whole: the limit on
// declared sizes refuses no real member.
TEST_F(DeclaredSizes, TheExpansionLimitRefusesNoRealMember)
{
    const std::string zeros(20 * 1024 * 1024, '\0');
    ZipWriter w;
    w.add(ZipMember{.name = "zeros9", .data = zeros, .method = 8, .level = 9});
    w.add(ZipMember{.name = "zerosrle", .data = zeros, .method = 8, .level = 9, .strategy = Z_RLE});
    w.add(ZipMember{.name = "stored", .data = "five!"});
    w.add(ZipMember{.name = "empty", .data = ""});
    const QString path = write("dense.pk3", w.bytes());
    PakCursor c;
    int members = 0;
    for (int code = GetFirstInPak(path, c); code == 0; code = GetNextInPak(c), ++members) {
        EXPECT_LE(c.Size, UnzipMaxSize(c.Method, c.CompressedSize)) << c.Name;
        const Extracted e = extractAt(path, std::uint32_t(c.HeaderOffset), c.Size);
        EXPECT_EQ(e.code, 0) << c.Name;
        EXPECT_EQ(e.bytes.size(), c.Size) << c.Name;
    }
    EXPECT_EQ(members, 4);
}

// pak list shows sizes of 2 GiB and more as the unsigned numbers they are; pak extract
// refuses a size the member cannot hold and never allocates (or zero-fills) more than the
// member can produce, so a huge --capacity runs in little memory.
TEST_F(DeclaredSizes, CliTakesDeclaredSizesAsUnsignedClaims)
{
    ZipWriter w;
    w.add(ZipMember{.name = "demos/big.dm3", .data = testsupport::textBytes(3000), .method = 8});
    w.add(ZipMember{.name = "small.txt", .data = "five!"});
    std::string zip = w.bytes();
    declare(zip, w.headerOffsets()[0], 0xFFFFFFFFu);
    const QString path = write("claims.pk3", zip);

    const CliResult list = runCli({QStringLiteral("pak"), QStringLiteral("list"), path});
    ASSERT_TRUE(list.finished);
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.split('\n').value(1).contains("\t4294967295\t")) << list.out.toStdString();

    const QString limit = testsupport::cliMemoryLimit();
    const CliResult refused = runCli({QStringLiteral("pak"), QStringLiteral("extract"), path, QStringLiteral("demos\\big.dm3")},
                               limit);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 5); // refused to protect the memory
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("declares 4294967295 bytes")) << refused.err.toStdString();

    const CliResult beginning = runCli({QStringLiteral("pak"), QStringLiteral("extract"), path, QStringLiteral("demos\\big.dm3"),
                                  QStringLiteral("--capacity"), QStringLiteral("1000")},
                                 limit);
    ASSERT_TRUE(beginning.finished);
    EXPECT_EQ(beginning.exitCode, 0) << beginning.err.toStdString();
    EXPECT_EQ(beginning.out, QByteArray::fromStdString(testsupport::textBytes(1000)));

    const CliResult roomy = runCli({QStringLiteral("pak"), QStringLiteral("extract"), path, QStringLiteral("small.txt"),
                              QStringLiteral("--capacity"), QStringLiteral("4000000000")},
                             limit);
    ASSERT_TRUE(roomy.finished);
    EXPECT_EQ(roomy.exitCode, 0) << roomy.err.toStdString();
    EXPECT_EQ(roomy.out, "five!");
}

// A pak demo declaring 3 GiB gets a catalogue row with its size in KB, its estimated
// length and a total that are all positive, as the unsigned 32-bit size gives them.
TEST_F(DeclaredSizes, CatalogueRowsOfMembersOf2GiBAndMore)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("baseq3/demos"))));
    ZipWriter w;
    w.add(ZipMember{.name = "demos/big.dm3", .data = testsupport::textBytes(3000), .method = 8});
    w.add(ZipMember{.name = "demos/small.dm3", .data = testsupport::textBytes(3000), .method = 8});
    std::string zip = w.bytes();
    declare(zip, w.headerOffsets()[0], 0xC0000000u);
    write("baseq3/big.pk3", zip);

    const CliResult r = runCli({QStringLiteral("catalogue"), QStringLiteral("--demos"), dir.filePath(QStringLiteral("baseq3/demos")),
                                QStringLiteral("--base"), dir.filePath(QStringLiteral("baseq3"))});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArrayList big, total;
    for (const QByteArray& line : r.out.split('\n')) {
        if (line.startsWith("big\t"))
            big = line.split('\t');
        if (line.startsWith("Total\t"))
            total = line.split('\t');
    }
    ASSERT_GT(big.size(), 9) << r.out.toStdString();
    EXPECT_EQ(big[2], "662:08:27");   // Length (est.): 3221225472 bytes x 0.00074 s
    EXPECT_EQ(big[9], "3145728 KB");  // Size
    ASSERT_EQ(total.size(), 2);
    EXPECT_EQ(total[1], "662:08:29"); // with the 2 s of small.dm3
}

// A FIFO or a device named like a pak is a pak that cannot be opened: the walk, the
// extraction and the CLI come back at once instead of waiting for a writer.
TEST_F(DeclaredSizes, SpecialFilesAreNoPaks)
{
    const QString fifo = dir.filePath(QStringLiteral("evil.pk3"));
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const QString device = dir.filePath(QStringLiteral("zero.pk3"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    testsupport::FifoGuard guard({fifo});
    for (const QString& path : {fifo, device}) {
        PakCursor c;
        EXPECT_EQ(GetFirstInPak(path, c), -1);
        EXPECT_EQ(FindFirstInPak(path, QStringLiteral("demos\\*.dm3"), c), -1);
        EXPECT_EQ(extractAt(path, 0, 100).code, 3);
        const CliResult list = runCli({QStringLiteral("pak"), QStringLiteral("list"), path});
        ASSERT_TRUE(list.finished);
        EXPECT_NE(list.exitCode, 0);
        const CliResult extract = runCli({QStringLiteral("pak"), QStringLiteral("extract"), path, QStringLiteral("x")});
        ASSERT_TRUE(extract.finished);
        EXPECT_NE(extract.exitCode, 0);
    }
    EXPECT_FALSE(guard.released()) << "a reader waited on the FIFO";
}

} // namespace
