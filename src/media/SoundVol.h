#pragma once
#include <QString>

#include <cstdint>
#include <stdexcept>

// The system's master playback volume, which the Volume Control slider sets, and the two
// fades of map music. The mixer is alsa-lib's simple mixer element "Master" of the "default"
// device; values are taken as 0..65535 and mapped onto the element's own range, all channels
// alike. The fades never touch the mixer: they ramp the music's own stream (the wave
// output's music volume, WaveOut.h), so other programs' sound is left alone. A fade level
// counts on the mixer's scale, from 1 to UserVolume, and sounds as that master volume would
// (MusicVolumeAt). One instance for the program, user-interface thread only.

// A failed mixer read or write; what() is the text the user sees.
class MixerError : public std::runtime_error {
public:
    MixerError(const QString& text, int code) : std::runtime_error(text.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The volume the user chose: the master volume read at start-up, then the slider's value.
inline std::uint16_t UserVolume = 0;
// The current level of a fade, on the mixer's scale (1 silent .. UserVolume the user's volume).
inline std::int32_t FadeVolume = 0;
// A fade-out is running, or is requested before the next map music starts.
inline bool FadingOut = false;
// A fade-in is running (stays set after it ended, until the next fade-out).
inline bool FadingIn = false;
// Map music is playing at audible volume.
inline bool MusicPlaying = false;
// False on a desktop without any sound (no sound server or card: no mixer and no output,
// found at start-up): sounds, music and fades are skipped there, without a message.
inline bool SoundPresent = true;

// Fade step and timer interval.
inline constexpr int FadeStep = 4000;
inline constexpr int FadeIntervalMs = 50;
// FadeVolumeIn returns once the ramp has reached this level; below it no fade-in runs.
inline constexpr int FadeInAudible = 13000;

// Reads the master volume (0..65535). Throws MixerError "GetMasterVolume failure,
// multimedia system error #N" with N the ALSA error number (positive).
std::uint16_t GetMasterVolume(int mixer);
// Writes the master volume on every channel. Throws MixerError "SetMasterVolume failure,
// multimedia system error #N".
void SetMasterVolume(int mixer, std::uint16_t volume);

// Ramps the music from UserVolume down to 1 (silent); returns when the ramp has ended.
void FadeVolumeOut();
// Ramps the music from 1 up to UserVolume; returns once it reached 13000 and leaves the rest
// to the timer. When UserVolume is below 13000 there is no fade: music plays at full volume.
void FadeVolumeIn();
// One step of the running fade (the SoundTimer's tick): the music's volume follows FadeVolume.
void SoundTimerTimer();
// The music's volume (a factor on its samples) at a fade level: the master volume's scale is
// PulseAudio's, cubic in loudness, so the level over UserVolume, cubed. 1 at UserVolume,
// practically 0 at 1; 0 when UserVolume is 0.
double MusicVolumeAt(std::int32_t fadeVolume);
// Whether the fade timer runs.
bool SoundTimerActive();
// Stops the fade timer (program exit, tests).
void StopSoundTimer();

// The mixer device and element used ("default", "Master"); tests and diagnostics may point
// them elsewhere. An empty device keeps the volume in memory: window tests that are not
// about sound use it on machines without a sound server.
void setMixerDevice(const QString& device, const QString& element);
