// reelcaster-cli pak list PAK / pak extract PAK MEMBER [--capacity N] / pak picture PAK MEMBER OUT.png
#include "cli/CliCommand.h"
#include "media/PictureFromPak.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/NativeNames.h"

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace {

// -2 from the first step of a walk: the end record lies within the first 46 bytes, so there
// is no room for a directory record: a pak without members (an empty ZIP archive is 22 bytes).
inline constexpr int PakWithoutMembers = -2;

// The exit code and message of a pak walk's failure (GetFirstInPak, FindInPak): a pak that
// is missing, no regular file or unreadable; one that is there but has no directory to walk
// (no pak, or a damaged one); a member that is not in it.
cli::Exit walkFailure(const QString& pak, const QString& member, int code)
{
    const QString shown = platform::displayName(pak);
    if (code == 1 || code == PakWithoutMembers)
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("no member %1 in %2 (code %3)").arg(member, shown).arg(code));
    if (!platform::isRegularFile(pak) || !platform::isReadable(pak))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read %1 (code %2)").arg(shown).arg(code));
    return cli::fail(cli::Exit::Damaged,
                     QStringLiteral("%1 is no pak or a damaged one: no directory to walk (code %2)").arg(shown).arg(code));
}

// An extraction's result (unzipfiletomemory, not 0) in words, with its exit code.
std::pair<cli::Exit, QString> extractionFailure(int code)
{
    switch (code) {
    case 1: return {cli::Exit::Damaged, QStringLiteral("CRC mismatch")};
    case 3: return {cli::Exit::Damaged, QStringLiteral("its data ends early")};
    case 4: return {cli::Exit::Damaged, QStringLiteral("corrupt data")};
    case 6: return {cli::Exit::Damaged, QStringLiteral("compression method not supported")};
    case 7: return {cli::Exit::Damaged, QStringLiteral("the member is encrypted")};
    case 5: return {cli::Exit::Unreadable, QStringLiteral("aborted")};
    default: return {cli::Exit::Unreadable, QStringLiteral("cannot be extracted")};
    }
}

// A member named on the command line, with '/' or '\' as its separator.
QString memberOption(QString member)
{
    member.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return member;
}

// pak list PAK [--format tsv|json]: a line of column names, then one member a line; as JSON
// one object a member under "members", named as the columns, the numbers as numbers.
cli::Exit runPakList(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("format")}, positional, options))
        return cli::Exit::Usage;
    if (positional.size() != 1)
        return cli::fail(QStringLiteral("usage: pak list PAK [--format tsv|json]"));
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;
    PakCursor cursor;
    int code = GetFirstInPak(positional[0], cursor);
    if (code < 0 && code != PakWithoutMembers)
        return walkFailure(positional[0], QString(), code);
    // A pak without members (or whose first record cannot be read: 1) lists none.
    QTextStream& out = cli::out();
    const bool tsv = format == cli::Format::Tsv;
    out << (tsv ? "Member\tSize\tCompressedSize\tMethod\tFlags\tCRC\tTime\tHeaderOffset\n" : "{\n  \"members\": [");
    int listed = 0;
    for (; code == 0; code = GetNextInPak(cursor), ++listed) {
        const QString crc = QStringLiteral("%1").arg(cursor.Crc, 8, 16, QLatin1Char('0'));
        if (tsv)
            out << cli::tsvField(pakMemberName(cursor)) << '\t' << cursor.Size << '\t' << cursor.CompressedSize << '\t'
                << cursor.Method << '\t' << cursor.Flags << '\t' << crc << '\t' << cursor.Time << '\t'
                << cursor.HeaderOffset << '\n';
        else
            out << (listed ? ",\n    {" : "\n    {") << "\"Member\": " << cli::jsonString(pakMemberName(cursor))
                << ", \"Size\": " << cursor.Size << ", \"CompressedSize\": " << cursor.CompressedSize
                << ", \"Method\": " << cursor.Method << ", \"Flags\": " << cursor.Flags << ", \"CRC\": \"" << crc
                << "\", \"Time\": " << cursor.Time << ", \"HeaderOffset\": " << cursor.HeaderOffset << '}';
    }
    ClosePakCursor(cursor);
    if (!tsv)
        out << (listed ? "\n  ]\n}\n" : "]\n}\n");
    return cli::Exit::Done;
}

// pak extract PAK MEMBER [--capacity N]: the member's bytes (its first N) on stdout. When
// the extraction fails, what it wrote is still written, and the message ends with its code.
cli::Exit runPakExtract(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("capacity")}, positional, options))
        return cli::Exit::Usage;
    if (positional.size() != 2)
        return cli::fail(QStringLiteral("usage: pak extract PAK MEMBER [--capacity N]"));
    std::uint32_t capacity = 0;
    const bool capacityGiven = options.contains(QStringLiteral("capacity"));
    if (capacityGiven) {
        bool ok = false;
        capacity = options.value(QStringLiteral("capacity")).toUInt(&ok);
        if (!ok)
            return cli::fail(QStringLiteral("--capacity needs a number"));
    }
    const QString& pak = positional[0];
    const QString member = memberOption(positional[1]);
    PakCursor cursor;
    const int found = FindInPak(pak, member, cursor);
    ClosePakCursor(cursor);
    if (found != 0)
        return walkFailure(pak, positional[1], found);
    if (!capacityGiven)
        capacity = cursor.Size;
    // The declared size is only a claim: one its compressed size cannot produce is refused,
    // and the buffer never holds more than the member can produce. It is not zero-filled,
    // so only the pages written cost memory.
    const std::uint64_t most = UnzipMaxSize(cursor.Method, cursor.CompressedSize);
    if (capacity >= cursor.Size && cursor.Size > most)
        return cli::fail(cli::Exit::Refused, QStringLiteral("%1 declares %2 bytes, more than its %3 compressed bytes can hold")
                                                 .arg(positional[1])
                                                 .arg(cursor.Size)
                                                 .arg(cursor.CompressedSize));
    if (capacity > most)
        capacity = std::uint32_t(most);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity ? capacity : 1]);
    if (!buffer)
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot allocate %1 bytes for %2").arg(capacity).arg(positional[1]));
    std::uint32_t size = capacity;
    const int code = unzipfiletomemory(pak, buffer.get(), size, cursor.HeaderOffset);
    std::fwrite(buffer.get(), 1, size, stdout);
    std::fflush(stdout);
    if (code == 0)
        return cli::Exit::Done;
    const auto [exit, reason] = extractionFailure(code);
    return cli::fail(exit, QStringLiteral("cannot extract %1 from %2: %3 (code %4)")
                               .arg(positional[1], platform::displayName(pak), reason)
                               .arg(code));
}

// Decodes a level shot or icon with the program's own decoders and writes it as PNG.
cli::Exit runPakPicture(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {}, positional, options))
        return cli::Exit::Usage;
    if (positional.size() != 3)
        return cli::fail(QStringLiteral("usage: pak picture PAK MEMBER OUT.png"));
    const QString& pak = positional[0];
    const QString member = memberOption(positional[1]);
    const QString& target = positional[2];
    if (const cli::Exit code = cli::checkOutputTarget(target); code != cli::Exit::Done)
        return code;
    PakCursor cursor;
    const int found = FindInPak(pak, member, cursor);
    ClosePakCursor(cursor);
    if (found != 0)
        return walkFailure(pak, positional[1], found);
    QImage picture;
    QString error;
    if (!GetPictureFromPak(pak, member, picture, &error)) {
        if (error.isEmpty())
            error = QStringLiteral("cannot extract it");
        return cli::fail(cli::Exit::Damaged, QStringLiteral("%1: %2").arg(positional[1], error));
    }
    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    if (!picture.save(&device, "PNG"))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot encode %1 as PNG").arg(positional[1]));
    if (!platform::writeFileReplacing(target, png, error))
        return cli::fail(cli::Exit::Unreadable, error);
    cli::out() << picture.width() << '\t' << picture.height() << '\n';
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(pakList, "pak list", "pak list PAK [--format tsv|json]", runPakList)
REELCASTER_CLI_COMMAND(pakExtract, "pak extract", "pak extract PAK MEMBER [--capacity N]", runPakExtract)
REELCASTER_CLI_COMMAND(pakPicture, "pak picture", "pak picture PAK MEMBER OUT.png", runPakPicture)
