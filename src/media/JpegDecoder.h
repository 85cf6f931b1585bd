#pragma once
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// JPEG pictures (the game's level shots) decoded with libjpeg (libjpeg-turbo's IJG API).
// libjpeg's fatal errors come back through an error manager that jumps out of the decoder,
// so a corrupt picture never ends the program. Colour, grey and CMYK pictures decode to
// QImage::Format_RGB32. Data that ends before the last scan line is refused (libjpeg itself
// would only warn and paint the rest grey, row after row); other warnings about corrupt
// data are let through, as the game lets them through. libjpeg's working memory is
// bounded, so a header claiming a huge picture over a few bytes of data costs nothing.
namespace media {

// On success sets `picture` and returns true. On failure returns false, leaves `picture`
// as it was and puts libjpeg's message into `error` (when given).
bool decodeJpeg(const std::uint8_t* data, std::size_t size, QImage& picture, QString* error = nullptr);

} // namespace media
