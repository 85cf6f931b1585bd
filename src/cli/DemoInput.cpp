#include "cli/DemoInput.h"

#include "catalogue/DemoFormats.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/NativeNames.h"

#include <QFileInfo>

#include <new>

namespace cli {
namespace {

// The bytes of a pak member, within what its compressed size can produce.
Exit readMember(const QString& pak, QString member, QByteArray& bytes)
{
    member.replace(QLatin1Char('/'), QLatin1Char('\\'));
    PakCursor cursor;
    const int found = FindInPak(pak, member, cursor);
    ClosePakCursor(cursor);
    if (found != 0)
        return fail(Exit::Unreadable,
                    QStringLiteral("cannot read %1 in %2 (code %3)").arg(member, platform::displayName(pak)).arg(found));
    if (cursor.Size > UnzipMaxSize(cursor.Method, cursor.CompressedSize))
        return fail(Exit::Refused, QStringLiteral("%1 declares %2 bytes, more than its %3 compressed bytes can hold")
                                       .arg(member)
                                       .arg(cursor.Size)
                                       .arg(cursor.CompressedSize));
    try {
        bytes.resize(qsizetype(cursor.Size));
    } catch (const std::bad_alloc&) {
        return fail(Exit::Unreadable, QStringLiteral("cannot allocate %1 bytes for %2").arg(cursor.Size).arg(member));
    }
    std::uint32_t size = cursor.Size;
    if (const int code = unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset);
        code != 0)
        return fail(Exit::Damaged,
                    QStringLiteral("cannot extract %1 from %2 (code %3)").arg(member, platform::displayName(pak)).arg(code));
    bytes.truncate(qsizetype(size));
    return Exit::Done;
}

} // namespace

Exit readDemoInput(const QStringList& positional, QByteArray& bytes, QString& name, int& protocol)
{
    name = QFileInfo(positional.back()).fileName();
    if (!demoformat::IsDemoName(name))
        return fail(QStringLiteral("%1 is not a demo's name (.dm3, .dm_NN)").arg(positional.back()));
    if (positional.size() == 2) {
        if (const Exit e = readMember(positional[0], positional[1], bytes); e != Exit::Done)
            return e;
    } else {
        QString error;
        if (!platform::readRegularFile(positional[0], bytes, error))
            return fail(Exit::Unreadable, QStringLiteral("cannot read %1: %2").arg(positional[0], error));
    }
    protocol = demoformat::ProtocolOfName(name);
    return Exit::Done;
}

} // namespace cli
