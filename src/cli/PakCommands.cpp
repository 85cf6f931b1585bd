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

// Decodes a level shot or icon with the program's own decoders and writes it as PNG. The
// member may be written with '/' as well as '\\'.
int runPakPicture(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {}, positional, options))
        return 2;
    if (positional.size() != 3)
        return cli::fail(QStringLiteral("usage: pak picture PAK MEMBER OUT.png"));
    const QString& pak = positional[0];
    QString member = positional[1];
    member.replace(QLatin1Char('/'), QLatin1Char('\\'));
    PakCursor cursor;
    const int found = FindInPak(pak, member, cursor);
    ClosePakCursor(cursor);
    if (found != 0)
        return cli::fail(QStringLiteral("no member %1 in %2 (code %3)")
                             .arg(positional[1], platform::displayName(pak))
                             .arg(found));
    QImage picture;
    QString error;
    if (!GetPictureFromPak(pak, member, picture, &error)) {
        if (error.isEmpty())
            error = QStringLiteral("cannot extract it");
        return cli::fail(QStringLiteral("%1: %2").arg(positional[1], error));
    }
    QByteArray png;
    QBuffer device(&png);
    device.open(QIODevice::WriteOnly);
    if (!picture.save(&device, "PNG"))
        return cli::fail(QStringLiteral("cannot encode %1 as PNG").arg(positional[1]));
    if (!platform::writeFileReplacing(positional[2], png, error))
        return cli::fail(error);
    cli::out() << picture.width() << '\t' << picture.height() << '\n';
    return 0;
}

} // namespace

REELCASTER_CLI_COMMAND(pakList, "pak list", "pak list PAK", runPakList)
REELCASTER_CLI_COMMAND(pakExtract, "pak extract", "pak extract PAK MEMBER [--capacity N]", runPakExtract)
REELCASTER_CLI_COMMAND(pakPicture, "pak picture", "pak picture PAK MEMBER OUT.png", runPakPicture)
