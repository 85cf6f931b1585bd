#pragma once
#include <QString>

// Sounds and map music taken out of the game's paks and played through the one wave-output
// slot (WaveOut.h). Member names are written with backslashes and matched in any letter
// case. A member is extracted straight into one buffer of its size and played from there;
// it is never written to disk. Messages go through showMediaMessage. A member may be a WAV
// or an Ogg Vorbis file; as in the game, a name ending in ".wav" that no member matches is
// looked for again ending in ".ogg", and the other way round.
//
// Both return false, doing nothing else, when their option is off or the pak does not
// exist; false when the member is not in the pak; false with the message "DEBUG:  Memory
// Allocation Error in proc <loader>" (BusyCount back to 0) when no buffer can be had, or
// with "... (unzipfiletomemory)" when the extraction fails or is refused.

// Plays a wave member once. The option `playSounds` ("Play Model Sound") off: false, and
// whatever plays goes on. Otherwise the wave output is stopped first (map music too). The
// result of the play request itself is not looked at.
bool PlaySoundFromPak(const QString& pakPath, const QString& memberName, bool playSounds);

// Plays a wave member in a loop with a fade of the music's own volume: MusicPlaying is set, a
// requested fade-out (FadingOut) runs first, then the fade-in, then the music replaces what
// plays. A refused play request shows "DEBUG: PlaySound Error: <errno>, in proc
// PlayMusicFromPak (unzipfiletomemory)" and the result is still true. `playMusics` is the
// option "Play Map Music".
bool PlayMusicFromPak(const QString& pakPath, const QString& memberName, bool playMusics);

// A play request without a sound: stops the wave output at once.
void StopWaveOutput();
