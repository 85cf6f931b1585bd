#pragma once
#include <QByteArray>

// The program's one wave-output slot. A sound is played from a wave (or Ogg) file image in
// memory, asynchronously, once or looping; a new play request replaces whatever was
// playing, and a request without a sound stops it. libsndfile decodes the image as it is
// played (every WAV variant: extra chunks, 8/16/24/32-bit and float samples, any rate;
// Ogg Vorbis too); QAudioSink sends the samples to the default audio output.
//
// The slot holds the image while its sound plays: the image passed to a new request
// replaces the held one only after the new request has replaced the old sound.

namespace waveout {

// Play flags.
enum : unsigned { Once = 0, Loop = 1 };

// Starts `image`, replacing the sound that is playing. False when the request is refused:
// no audio output (no sound server), an image that does not decode, a sink that cannot
// start; lastError() then says why and nothing plays.
bool play(const QByteArray& image, unsigned flags = Once);
// Stops the sound that is playing (the held image stays until the next request).
void stop();
// Whether a sound is playing (a finished one-shot sound no longer counts).
bool playing();
// Why the last request was refused, as an errno value: ENODEV no audio output, EINVAL an
// image that does not decode (or holds no samples, or a rate below 1000 Hz), EIO a sink that
// would not start (a format the server refuses); 0 after a request that played.
int lastError();
// The image the slot holds (empty before the first request); for tests.
QByteArray heldImage();
// Whether the system has an audio output at all.
bool outputAvailable();

// The volume of map music, as a factor on its samples (0..1, linear; 1 at first): the fades
// ramp it. It applies to the looping sound that plays now and to every loop started later;
// a sound played once always plays at full volume. The system's master volume is never
// touched by the wave output.
void setMusicVolume(double volume);
double musicVolume();
// The volume of the sink that plays now (1 when nothing plays); for tests.
double playingVolume();

} // namespace waveout
