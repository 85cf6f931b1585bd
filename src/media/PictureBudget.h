#pragma once
#include <cstdint>

// The most pixels a picture we decode may have: level shots, player icons and the picture
// viewer's copy of a level shot all come through the decoders, which refuse a larger
// picture from its header, before any pixel memory is taken. Level shots run from 128 x 128
// to 1024 x 768 (OpenArena 0.8.8; its largest picture of all, a sky texture, is 1024 x 1024);
// 4096 x 4096 pixels (64 MiB as 32-bit pixels) leave room for any custom map's shot, while a
// claim of 32768 x 32768 (4 GiB) or 65383 x 29952 (7.8 GB) is refused at once.
namespace media {

inline constexpr int PictureBudgetSide = 4096;
inline constexpr std::uint64_t PictureBudgetPixels = std::uint64_t(PictureBudgetSide) * PictureBudgetSide;

} // namespace media
