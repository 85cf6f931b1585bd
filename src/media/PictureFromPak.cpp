/*
 * Turns a pak member into a QImage: the member is found, its size weighed against what its
 * compressed data could yield, then it is extracted into a heap buffer and decoded. Size and
 * header offset are copied out of the cursor before it is closed, because the extraction works
 * from the pak's path and that offset. Only the decoder receives `picture`, so the earlier
 * failures cannot touch it.
 */
#include "media/PictureFromPak.h"

#include "media/JpegDecoder.h"
#include "media/MediaMessages.h"
#include "media/TgaDecoder.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/BusyCount.h"
#include "platform/NativeNames.h"

#include <memory>
#include <new>

namespace media {

PictureKind pictureKindOf(const QString& memberName)
{
    const qsizetype dot = memberName.lastIndexOf(QLatin1Char('.'));
    // Only the text from the last dot counts: "a.jpg.tga" is Targa, and so is a name without a
    // dot.
    if (dot >= 0 && memberName.mid(dot).compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0)
        return PictureKind::Jpeg;
    return PictureKind::Targa;
}

bool decodePicture(PictureKind kind, const std::uint8_t* data, std::size_t size, QImage& picture, QString* error)
{
    return kind == PictureKind::Jpeg ? decodeJpeg(data, size, picture, error) : decodeTga(data, size, picture, error);
}

} // namespace media

bool GetPictureFromPak(const QString& pakPath, const QString& memberName, QImage& picture, QString* decodeError)
{
    static const QString procedure = QStringLiteral("GetPictureFromPak");
    if (!platform::isRegularFile(pakPath))
        return false;
    PakCursor cursor;
    if (FindInPak(pakPath, memberName, cursor) != 0) {
        ClosePakCursor(cursor);
        return false;
    }
    const std::uint32_t size = cursor.Size;
    const std::int32_t headerOffset = cursor.HeaderOffset;
    // A declared size the compressed data cannot produce is refused as the extraction
    // itself would refuse it (code 4), before any memory is taken for it.
    const bool believable = size <= UnzipMaxSize(cursor.Method, cursor.CompressedSize);
    ClosePakCursor(cursor);
    std::unique_ptr<std::uint8_t[]> buffer;
    if (believable) {
        // std::nothrow turns a failed allocation into the null tested below. An empty member still
        // gets one byte of storage.
        buffer.reset(new (std::nothrow) std::uint8_t[size ? size : 1]);
        if (!buffer) {
            showMediaMessage(QStringLiteral("DEBUG:  Memory Allocation Error in proc ") + procedure);
            BusyCount = 0;
            return false;
        }
    }
    std::uint32_t produced = size;
    // `believable` comes first, so the extraction never runs with the null buffer a refused size
    // leaves.
    if (!believable || unzipfiletomemory(pakPath, buffer.get(), produced, headerOffset, UnzipAbortKey) != 0) {
        showMediaMessage(QStringLiteral("DEBUG:  Memory Allocation Error in proc ") + procedure
                         + QStringLiteral(" (unzipfiletomemory)"));
        return false;
    }
    return media::decodePicture(media::pictureKindOf(memberName), buffer.get(), produced, picture, decodeError);
}
