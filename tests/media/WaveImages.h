#pragma once
// Small wave and Ogg images for the wave-output tests: a tone written by hand as RIFF
// chunks (so extra chunks can be placed anywhere) or by libsndfile into memory.
#include <QByteArray>
#include <QTemporaryFile>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

inline void putLe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

inline QByteArray riffChunk(const char* id, const QByteArray& body)
{
    QByteArray c(id, 4);
    putLe(c, std::uint32_t(body.size()), 4);
    c += body;
    if (body.size() % 2)
        c.append('\0');
    return c;
}

struct Tone {
    int rate = 22050;
    int channels = 1;
    int bits = 16; // 8 (unsigned) or 16
    double seconds = 0.2;
};

// PCM samples of a 440 Hz tone.
inline QByteArray tonePcm(const Tone& t)
{
    QByteArray pcm;
    const int frames = int(t.rate * t.seconds);
    for (int i = 0; i < frames; ++i) {
        const double v = 0.3 * std::sin(2 * M_PI * 440.0 * i / t.rate);
        for (int c = 0; c < t.channels; ++c) {
            if (t.bits == 8)
                pcm.append(char(std::uint8_t(128 + int(v * 127))));
            else
                putLe(pcm, std::uint32_t(std::uint16_t(std::int16_t(v * 32767))), 2);
        }
    }
    return pcm;
}

inline QByteArray fmtChunk(const Tone& t)
{
    QByteArray fmt;
    const int block = t.channels * t.bits / 8;
    putLe(fmt, 1, 2); // PCM
    putLe(fmt, std::uint32_t(t.channels), 2);
    putLe(fmt, std::uint32_t(t.rate), 4);
    putLe(fmt, std::uint32_t(t.rate * block), 4);
    putLe(fmt, std::uint32_t(block), 2);
    putLe(fmt, std::uint32_t(t.bits), 2);
    return riffChunk("fmt ", fmt);
}

// A RIFF/WAVE image of the given chunks in order.
inline QByteArray riffWave(const QList<QByteArray>& chunks)
{
    QByteArray body("WAVE");
    for (const QByteArray& c : chunks)
        body += c;
    QByteArray out("RIFF");
    putLe(out, std::uint32_t(body.size()), 4);
    return out + body;
}

inline QByteArray plainWave(const Tone& t = {})
{
    return riffWave({fmtChunk(t), riffChunk("data", tonePcm(t))});
}

// An image written by libsndfile in `format` (e.g. SF_FORMAT_OGG | SF_FORMAT_VORBIS).
inline QByteArray sndfileImage(int format, const Tone& t = {})
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    SF_INFO info{};
    info.samplerate = t.rate;
    info.channels = t.channels;
    info.format = format;
    SNDFILE* out = sf_open(file.fileName().toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!out)
        return {};
    const int frames = int(t.rate * t.seconds);
    std::vector<float> samples(size_t(frames) * size_t(t.channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < t.channels; ++c)
            samples[size_t(i * t.channels + c)] = float(0.3 * std::sin(2 * M_PI * 440.0 * i / t.rate));
    sf_writef_float(out, samples.data(), frames);
    sf_close(out);
    file.seek(0);
    return file.readAll();
}

} // namespace testsupport
