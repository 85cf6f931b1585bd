#pragma once
#include <QImage>
#include <QString>

// Pictures taken out of the game's paks: level shots (levelshots\<map>.jpg or .tga) and
// player icons (models\players\<model>\icon_<skin>.tga).
namespace media {

// Which of our decoders a member name picks: JPEG for a name ending in ".jpg" (any letter
// case), Targa for every other name.
enum class PictureKind { Jpeg, Targa };
PictureKind pictureKindOf(const QString& memberName);

// Decodes a picture held in memory with the decoder `kind` names. Leaves `picture` as it
// was and sets `error` (when given) to the decoder's reason on failure.
bool decodePicture(PictureKind kind, const std::uint8_t* data, std::size_t size, QImage& picture,
                   QString* error = nullptr);

} // namespace media

// Loads the member `memberName` (written with backslashes, any letter case) of the pak at
// `pakPath` into `picture`, replacing its content, and returns true.
//
// Returns false and leaves `picture` as it was when the pak does not exist, the member is
// not in it, it cannot be extracted (the message "DEBUG:  Memory Allocation Error in proc
// GetPictureFromPak (unzipfiletomemory)"), its buffer cannot be had ("DEBUG:  Memory
// Allocation Error in proc GetPictureFromPak", and BusyCount goes back to 0), or its decoder
// rejects it: then `decodeError` (when given) receives the decoder's reason and no message
// is shown, so the caller chooses what to show. Messages go through showMediaMessage. The
// member is extracted straight into one buffer of its size and never written to disk.
bool GetPictureFromPak(const QString& pakPath, const QString& memberName, QImage& picture,
                       QString* decodeError = nullptr);
