#pragma once
#include <QImage>
#include <QPixmap>
#include <vector>

// The pictures of our own that the properties dialog and the player description window
// show, drawn once and kept for the run.
namespace properties {

// ImageList1: seven 16 x 16 pictures; 0..4 the bot skills 1..5, 5 a spectator, 6 unused.
// Transparent around the figure, so the background shows there when drawn.
QPixmap SkillPicture(int index);

// MapImages: the 64 x 64 picture shown when no level shot is found.
QImage MissingLevelShot();

// The frames of the animation on the Server Detail tab, in order, and the time each shows.
std::vector<QImage> ServerDetailFrames();
inline constexpr int ServerDetailFrameMs = 100;

} // namespace properties
