#pragma once
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// Our own decoder of Truevision TGA (Targa) pictures, the format of the game's icons and of
// many level shots. Qt's reader refuses run-length files and files without the 2.0 footer,
// which is most of them.
//
// Supported: image types 2 (true colour) and 10 (true colour, run-length) with 24 or 32 bits
// per pixel, 3 (grey) and 11 (grey, run-length) with 8 bits; a colour map that a true-colour
// file carries anyway is skipped; both vertical origins and right-to-left rows; with or
// without the image ID, the 2.0 extension area and footer (both ignored). Run-length packets
// may run across rows, as the game's writers do.
//
// Every size is checked against the data before it is used: a picture whose pixels the data
// cannot hold is refused before any pixel memory is taken, and no byte past `size` is read.
// 32-bit pictures keep their alpha (QImage::Format_ARGB32), 24-bit ones are opaque
// (Format_RGB32), grey ones Format_Grayscale8.
namespace media {

// On success sets `picture` and returns true. On failure returns false, leaves `picture`
// as it was and puts a one-line reason into `error` (when given).
bool decodeTga(const std::uint8_t* data, std::size_t size, QImage& picture, QString* error = nullptr);

} // namespace media
