// reelcaster-cli pak list PAK / pak extract PAK MEMBER [--capacity N]
#include "cli/CliCommand.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/NativeNames.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

int runPakList(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {}, positional, options))
        return 2;
    if (positional.size() != 1)
        return cli::fail(QStringLiteral("usage: pak list PAK"));
    PakCursor cursor;
    int code = GetFirstInPak(positional[0], cursor);
    const int firstCode = code;
    QTextStream& out = cli::out();
    while (code == 0) {
        out << cli::tsvField(pakMemberName(cursor)) << '\t' << cursor.Size << '\t' << cursor.CompressedSize << '\t'
            << cursor.Method << '\t' << cursor.Flags << '\t'
            << QStringLiteral("%1").arg(cursor.Crc, 8, 16, QLatin1Char('0')) << '\t' << cursor.Time
            << '\t' << cursor.HeaderOffset << '\n';
        code = GetNextInPak(cursor);
    }
    ClosePakCursor(cursor);
    if (firstCode < 0) {
        cli::fail(QStringLiteral("cannot walk %1 (code %2)").arg(positional[0]).arg(firstCode));
        return firstCode;
    }
    return 0;
}

int runPakExtract(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("capacity")}, positional, options))
        return 2;
    if (positional.size() != 2)
        return cli::fail(QStringLiteral("usage: pak extract PAK MEMBER [--capacity N]"));
    PakCursor cursor;
    const int found = FindInPak(positional[0], positional[1], cursor);
    ClosePakCursor(cursor);
    if (found != 0) {
        cli::err() << "reelcaster-cli: no member " << positional[1] << " in " << platform::displayName(positional[0])
                   << " (code "
                   << found << ")\n";
        cli::err().flush();
        return found;
    }
    std::uint32_t capacity = cursor.Size;
    if (options.contains(QStringLiteral("capacity"))) {
        bool ok = false;
        capacity = options.value(QStringLiteral("capacity")).toUInt(&ok);
        if (!ok)
            return cli::fail(QStringLiteral("--capacity needs a number"));
    }
    // The declared size is only a claim: one its compressed size cannot produce is refused,
    // and the buffer never holds more than the member can produce. It is not zero-filled,
    // so only the pages written cost memory.
    const std::uint64_t most = UnzipMaxSize(cursor.Method, cursor.CompressedSize);
    if (capacity >= cursor.Size && cursor.Size > most) {
        cli::err() << "reelcaster-cli: " << positional[1] << " declares " << cursor.Size << " bytes, more than its "
                   << cursor.CompressedSize << " compressed bytes can hold\n4\n";
        cli::err().flush();
        return 4;
    }
    if (capacity > most)
        capacity = std::uint32_t(most);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity ? capacity : 1]);
    if (!buffer)
        return cli::fail(QStringLiteral("cannot allocate %1 bytes").arg(capacity));
    std::uint32_t size = capacity;
    const int code = unzipfiletomemory(positional[0], buffer.get(), size, cursor.HeaderOffset);
    std::fwrite(buffer.get(), 1, size, stdout);
    std::fflush(stdout);
    cli::err() << code << '\n';
    cli::err().flush();
    return code;
}

} // namespace

REELCASTER_CLI_COMMAND(pakList, "pak list", "pak list PAK", runPakList)
REELCASTER_CLI_COMMAND(pakExtract, "pak extract", "pak extract PAK MEMBER [--capacity N]", runPakExtract)
