/*
 * Reads and writes the master volume through ALSA, and ramps the music's own volume from a timer.
 * Each mixer access opens its own handle, so a changed device or element counts from the next
 * call. A fade sets the shared flags and FadeVolume, starts the timer and pumps messages until the
 * ticks of SoundTimerTimer reach its level. Pumping can start another fade inside the first, so
 * each wait compares the generation number it began with and gives up when it has changed.
 */
#include "media/SoundVol.h"

#include "media/WaveOut.h"
#include "platform/Pump.h"

#include <QCoreApplication>
#include <QTimer>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <memory>

namespace {

QString mixerDevice = QStringLiteral("default");
QString mixerElement = QStringLiteral("Master");

// The level kept when no mixer device is named.
std::uint16_t memoryVolume = 65535;

// Bumped by every fade start; a wait ends when a newer fade has begun.
unsigned fadeGeneration = 0;

struct MixerCloser {
    void operator()(snd_mixer_t* h) const { snd_mixer_close(h); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

// Opens the mixer and finds the element; 0 or a negative ALSA error number.
int openMaster(MixerHandle& handle, snd_mixer_elem_t*& element)
{
    snd_mixer_t* raw = nullptr;
    int rc = snd_mixer_open(&raw, 0);
    if (rc < 0)
        return rc;
    // Owned from here on, so the error returns below close the mixer. The element found later
    // belongs to this mixer and is valid only while the handle lives, which is why the caller
    // holds both.
    handle.reset(raw);
    const QByteArray device = mixerDevice.toLocal8Bit();
    if ((rc = snd_mixer_attach(raw, device.constData())) < 0)
        return rc;
    if ((rc = snd_mixer_selem_register(raw, nullptr, nullptr)) < 0)
        return rc;
    if ((rc = snd_mixer_load(raw)) < 0)
        return rc;
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    const QByteArray name = mixerElement.toLocal8Bit();
    snd_mixer_selem_id_set_name(id, name.constData());
    element = snd_mixer_find_selem(raw, id);
    if (!element || !snd_mixer_selem_has_playback_volume(element))
        return -ENOENT;
    return 0;
}

[[noreturn]] void fail(const char* operation, int rc)
{
    // ALSA reports errors as negative numbers; the message and code() carry the positive one, so
    // -ENOENT becomes 2.
    const int code = rc < 0 ? -rc : rc;
    throw MixerError(QStringLiteral("%1 failure, multimedia system error #%2")
                         .arg(QLatin1String(operation))
                         .arg(code),
                     code);
}

QTimer* soundTimer()
{
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(FadeIntervalMs);
        QObject::connect(timer, &QTimer::timeout, [] { SoundTimerTimer(); });
        // The application, as parent, deletes the timer. Clearing the pointer keeps a later call
        // from using a deleted object.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { timer = nullptr; });
    }
    return timer;
}

void startFadeTimer()
{
    ++fadeGeneration;
    QTimer* timer = soundTimer();
    timer->setInterval(FadeIntervalMs);
    // Starting a running timer restarts its interval, so a fade that takes over waits a full
    // interval before its first step.
    timer->start();
}

} // namespace

void setMixerDevice(const QString& device, const QString& element)
{
    mixerDevice = device;
    mixerElement = element;
}

std::uint16_t GetMasterVolume(int /*mixer*/)
{
    if (mixerDevice.isEmpty())
        return memoryVolume;
    MixerHandle handle;
    snd_mixer_elem_t* element = nullptr;
    int rc = openMaster(handle, element);
    long min = 0, max = 0, value = 0;
    if (rc == 0)
        rc = snd_mixer_selem_get_playback_volume_range(element, &min, &max);
    // An empty range would make the scaling below divide by zero.
    if (rc == 0 && max <= min)
        rc = -EINVAL;
    if (rc == 0) {
        // The first channel the element has ("all channels alike").
        snd_mixer_selem_channel_id_t channel = SND_MIXER_SCHN_FRONT_LEFT;
        if (snd_mixer_selem_is_playback_mono(element))
            channel = SND_MIXER_SCHN_MONO;
        else
            for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c)
                if (snd_mixer_selem_has_playback_channel(element, snd_mixer_selem_channel_id_t(c))) {
                    channel = snd_mixer_selem_channel_id_t(c);
                    break;
                }
        rc = snd_mixer_selem_get_playback_volume(element, channel, &value);
    }
    if (rc < 0)
        fail("GetMasterVolume", rc);
    // Values at or beyond the ends are settled here and just below, so the scaled result always
    // fits 16 bits.
    if (value <= min)
        return 0;
    if (value >= max)
        return 65535;
    const long long range = static_cast<long long>(max) - min;
    // Adding half the range rounds to the nearest step: on a range of 0 to 100, a value of 50
    // gives (3276750 + 50) / 100 = 32768.
    return static_cast<std::uint16_t>(((value - min) * 65535LL + range / 2) / range);
}

void SetMasterVolume(int /*mixer*/, std::uint16_t volume)
{
    if (mixerDevice.isEmpty()) {
        memoryVolume = volume;
        return;
    }
    MixerHandle handle;
    snd_mixer_elem_t* element = nullptr;
    int rc = openMaster(handle, element);
    long min = 0, max = 0;
    if (rc == 0)
        rc = snd_mixer_selem_get_playback_volume_range(element, &min, &max);
    if (rc == 0 && max <= min)
        rc = -EINVAL;
    if (rc == 0) {
        const long long range = static_cast<long long>(max) - min;
        // The inverse of the scaling in GetMasterVolume, rounded as well: 32768 on a range of 0 to
        // 100 gives (3276800 + 32767) / 65535 = 50, the value it was read from.
        const long raw = static_cast<long>(min + (volume * range + 32767) / 65535);
        rc = snd_mixer_selem_set_playback_volume_all(element, raw);
    }
    if (rc < 0)
        fail("SetMasterVolume", rc);
}

void FadeVolumeOut()
{
    if (!SoundPresent)
        return;
    FadingOut = true;
    FadingIn = false;
    FadeVolume = UserVolume;
    startFadeTimer();
    const unsigned mine = fadeGeneration;
    // The last tick sets FadeVolume to exactly 1, so this test does end: from 10000 the levels are
    // 6000, 2000 and 1. The timer test ends the wait when StopSoundTimer is called from a pumped
    // message.
    while (FadeVolume != 1 && mine == fadeGeneration && SoundTimerActive())
        platform::pumpMessages();
    // A fade started during the wait ends it; that fade owns the flags from then on.
    if (mine != fadeGeneration)
        return;
    FadingOut = false;
    MusicPlaying = false;
}

void FadeVolumeIn()
{
    if (!SoundPresent)
        return;
    if (UserVolume < FadeInAudible) {
        // No fade: the music plays at the user's volume, whatever a fade-out left.
        waveout::setMusicVolume(1.0);
        return;
    }
    FadingOut = false;
    FadingIn = true;
    FadeVolume = 1;
    startFadeTimer();
    const unsigned mine = fadeGeneration;
    // The levels run 4001, 8001, 12001, 16001, so the fourth tick ends the wait (at UserVolume if
    // that is lower). The timer keeps running, and later ticks finish the ramp while the caller
    // starts the music.
    while (FadeVolume < FadeInAudible && mine == fadeGeneration && SoundTimerActive())
        platform::pumpMessages();
    if (mine != fadeGeneration)
        return;
    MusicPlaying = true;
}

void SoundTimerTimer()
{
    // FadingOut is tested first because FadingIn stays set after its ramp: a fade-out requested
    // while the timer still runs turns the ramp downwards.
    if (FadingOut) {
        FadeVolume -= FadeStep;
        if (FadeVolume <= 1) {
            StopSoundTimer();
            FadeVolume = 1;
        }
    } else if (FadingIn) {
        FadeVolume += FadeStep;
        if (FadeVolume >= UserVolume) {
            StopSoundTimer();
            FadeVolume = UserVolume;
        }
    } else {
        return;
    }
    waveout::setMusicVolume(MusicVolumeAt(FadeVolume));
}

double MusicVolumeAt(std::int32_t fadeVolume)
{
    if (UserVolume == 0)
        return 0.0;
    // The bounds matter when UserVolume is lowered during a fade and FadeVolume is above it. At
    // half the user's level, 20000 of 40000, the factor is 0.5 cubed, 0.125.
    const double ratio = qBound(0.0, double(fadeVolume) / UserVolume, 1.0);
    return ratio * ratio * ratio;
}

bool SoundTimerActive()
{
    // Without an application object soundTimer() would create a timer that has no parent to delete
    // it, so it is not called then.
    return QCoreApplication::instance() && soundTimer()->isActive();
}

void StopSoundTimer()
{
    if (QCoreApplication::instance())
        soundTimer()->stop();
}
