#include "media/MediaFromPak.h"

#include "media/MediaMessages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/BusyCount.h"
#include "platform/NativeNames.h"

#include <QByteArray>

#include <new>
#include <optional>

namespace {

const QString AllocationError = QStringLiteral("DEBUG:  Memory Allocation Error in proc ");

// The other name a sound is looked for under, as the game does: a name ending in ".wav"
// is tried again ending in ".ogg", and the other way round (any letter case); other names
// have none.
QString alternateSoundName(const QString& memberName)
{
    if (memberName.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return memberName.chopped(4) + QStringLiteral(".ogg");
    if (memberName.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive))
        return memberName.chopped(4) + QStringLiteral(".wav");
    return {};
}

// Finds a sound member, or failing that the member under its alternate sound name.
int findSoundInPak(const QString& pakPath, const QString& memberName, PakCursor& cursor)
{
    const int found = FindInPak(pakPath, memberName, cursor);
    const QString alternate = alternateSoundName(memberName);
    if (found == 0 || alternate.isEmpty())
        return found;
    ClosePakCursor(cursor);
    return FindInPak(pakPath, alternate, cursor);
}

// Steps 3 to 5 of both sound loaders: find the member (or its alternate sound name), take a
// buffer of its size, extract into it. Nothing when any of them fails (with the loader's
// message where one is due).
std::optional<QByteArray> extractSound(const QString& pakPath, const QString& memberName, const QString& procedure)
{
    PakCursor cursor;
    if (findSoundInPak(pakPath, memberName, cursor) != 0) {
        ClosePakCursor(cursor);
        return std::nullopt;
    }
    const std::uint32_t size = cursor.Size;
    const std::int32_t headerOffset = cursor.HeaderOffset;
    // A declared size the compressed data cannot produce is refused as the extraction
    // itself would refuse it, before memory is taken for it.
    const bool believable = size <= UnzipMaxSize(cursor.Method, cursor.CompressedSize);
    ClosePakCursor(cursor);
    QByteArray buffer;
    if (believable) {
        try {
            buffer = QByteArray(qsizetype(size), Qt::Uninitialized);
        } catch (const std::bad_alloc&) {
            showMediaMessage(AllocationError + procedure);
            BusyCount = 0;
            return std::nullopt;
        }
    }
    std::uint32_t produced = size;
    if (!believable
        || unzipfiletomemory(pakPath, reinterpret_cast<std::uint8_t*>(buffer.data()), produced, headerOffset,
                             UnzipAbortKey)
               != 0) {
        showMediaMessage(AllocationError + procedure + QStringLiteral(" (unzipfiletomemory)"));
        return std::nullopt;
    }
    buffer.truncate(qsizetype(produced));
    return buffer;
}

} // namespace

bool PlaySoundFromPak(const QString& pakPath, const QString& memberName, bool playSounds)
{
    if (!playSounds || !SoundPresent || !platform::isRegularFile(pakPath))
        return false;
    waveout::stop();
    const std::optional<QByteArray> image = extractSound(pakPath, memberName, QStringLiteral("PlaySoundFromPak"));
    if (!image)
        return false;
    waveout::play(*image, waveout::Once);
    return true;
}

bool PlayMusicFromPak(const QString& pakPath, const QString& memberName, bool playMusics)
{
    if (!playMusics || !SoundPresent || !platform::isRegularFile(pakPath))
        return false;
    const std::optional<QByteArray> image = extractSound(pakPath, memberName, QStringLiteral("PlayMusicFromPak"));
    if (!image)
        return false;
    MusicPlaying = true;
    if (FadingOut)
        FadeVolumeOut();
    FadeVolumeIn();
    if (!waveout::play(*image, waveout::Loop))
        showMediaMessage(QStringLiteral("DEBUG: PlaySound Error: %1, in proc PlayMusicFromPak (unzipfiletomemory)")
                             .arg(waveout::lastError()));
    return true;
}

void StopWaveOutput() { waveout::stop(); }
