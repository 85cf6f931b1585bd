#include "media/WaveOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int MinSampleRate = 1000;

// A wave image decoded by libsndfile as the sink pulls it: 16-bit samples, interleaved.
class DecodedImage : public QIODevice {
public:
    DecodedImage(QByteArray image, bool loop) : image_(std::move(image)), loop_(loop) {}
    ~DecodedImage() override
    {
        if (file_)
            sf_close(file_);
    }

    // Opens the image with libsndfile; false when it does not decode or holds no samples.
    bool start()
    {
        SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
        std::memset(&info_, 0, sizeof info_);
        file_ = sf_open_virtual(&io, SFM_READ, &info_, this);
        if (!file_)
            return false;
        // Rates far below any real sound make Qt's PulseAudio sink divide by zero.
        if (info_.frames <= 0 || info_.channels <= 0 || info_.samplerate < MinSampleRate)
            return false;
        // Float samples are scaled to the 16-bit range, not clipped.
        sf_command(file_, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        return open(QIODevice::ReadOnly);
    }

    int channels() const { return info_.channels; }
    // Microseconds of sound handed to the sink so far.
    qint64 deliveredUSecs() const { return delivered_ * 1000000 / info_.samplerate; }
    int sampleRate() const { return info_.samplerate; }
    // All samples of the image have been handed to the sink.
    bool finished() const { return finished_; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished_ && padded_ >= padLimit(); }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + (atEnd() ? 0 : 65536); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frameBytes = qint64(info_.channels) * 2;
        const sf_count_t frames = maxSize / frameBytes;
        if (frames <= 0)
            return 0;
        if (!finished_) {
            auto* samples = reinterpret_cast<short*>(data);
            sf_count_t got = sf_readf_short(file_, samples, frames);
            if (got <= 0 && loop_ && sf_seek(file_, 0, SEEK_SET) == 0)
                got = sf_readf_short(file_, samples, frames);
            if (got > 0) {
                delivered_ += got;
                return got * frameBytes;
            }
            finished_ = true;
        }
        // After the last sample, silence: the server starts a stream only once its buffer
        // has filled, so a sound shorter than that would never be heard without it. The
        // wave output ends the stream as soon as the real samples have played.
        const sf_count_t pad = std::min<sf_count_t>(frames, padLimit() - padded_);
        if (pad <= 0)
            return 0;
        std::memset(data, 0, size_t(pad * frameBytes));
        padded_ += pad;
        return pad * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static sf_count_t length(void* self) { return static_cast<DecodedImage*>(self)->image_.size(); }
    static sf_count_t tell(void* self) { return static_cast<DecodedImage*>(self)->position_; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        auto* self = static_cast<DecodedImage*>(user);
        sf_count_t base = whence == SEEK_CUR ? self->position_ : whence == SEEK_END ? self->image_.size() : 0;
        const sf_count_t to = base + offset;
        if (to < 0 || to > self->image_.size())
            return -1;
        self->position_ = to;
        return to;
    }
    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        auto* self = static_cast<DecodedImage*>(user);
        const sf_count_t left = self->image_.size() - self->position_;
        const sf_count_t n = count < left ? count : left;
        if (n <= 0)
            return 0;
        std::memcpy(out, self->image_.constData() + self->position_, size_t(n));
        self->position_ += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }

    QByteArray image_;
    bool loop_;
    sf_count_t position_ = 0;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    sf_count_t padLimit() const { return info_.samplerate; } // one second of silence at most

    bool finished_ = false;
    qint64 delivered_ = 0; // frames of the image
    sf_count_t padded_ = 0; // frames of silence after them
};

// How often the end of a one-shot sound is looked for, and after how many looks without
// progress the sink counts as done.
constexpr int EndCheckMs = 50;
constexpr int EndCheckStalls = 20;

struct Slot {
    QByteArray image;                     // the image last started
    std::unique_ptr<DecodedImage> source; // feeds the sink
    std::unique_ptr<QAudioSink> sink;
    bool loop = false;
    bool ended = true;
    qint64 lastProcessed = -1;
    int stalls = 0;
    int error = 0;
    double musicVolume = 1.0;             // the factor on looping sounds
};

Slot& slot()
{
    static Slot s;
    return s;
}

void stopSink(Slot& s)
{
    if (s.sink) {
        s.sink->disconnect();
        s.sink->stop();
    }
    s.sink.reset();
    s.source.reset();
    s.ended = true;
}

// How long the sink's buffer plays.
qint64 bufferUSecs(const QAudioSink& sink)
{
    return sink.format().durationForBytes(sink.bufferSize());
}

// Watches a one-shot sound: once all its samples are with the sink and the sink has played
// them (or has made no progress for a second), the stream ends. The sink's Idle state says
// only that its buffer holds the last samples, not that they were heard.
void checkEnd(QAudioSink* sink)
{
    Slot& s = slot();
    if (s.sink.get() != sink)
        return;
    const qint64 played = sink->processedUSecs();
    if (!s.source->finished()) {
        s.stalls = 0;
    } else if (played >= s.source->deliveredUSecs() + bufferUSecs(*sink)
               || (played == s.lastProcessed && ++s.stalls >= EndCheckStalls)) {
        stopSink(s);
        return;
    }
    if (played != s.lastProcessed)
        s.stalls = 0;
    s.lastProcessed = played;
    QTimer::singleShot(EndCheckMs, sink, [sink] { checkEnd(sink); });
}

// The sink must go before the application object does.
void releaseAtExit() { stopSink(slot()); }

} // namespace

namespace waveout {

bool outputAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

bool play(const QByteArray& image, unsigned flags)
{
    static const bool cleanupRegistered = (qAddPostRoutine(releaseAtExit), true);
    (void)cleanupRegistered;
    Slot& s = slot();
    const bool loop = flags & Loop;
    // The old sound stops first; its image stays held until this request is through.
    stopSink(s);
    const QByteArray previous = s.image;
    s.image = image;
    s.loop = loop;

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || QMediaDevices::audioOutputs().isEmpty()) {
        s.error = ENODEV;
        return false;
    }
    auto source = std::make_unique<DecodedImage>(image, loop);
    if (!source->start()) {
        s.error = EINVAL;
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(source->sampleRate());
    format.setChannelCount(source->channels());
    format.setSampleFormat(QAudioFormat::Int16);
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setVolume(loop ? s.musicVolume : 1.0);
    QAudioSink* raw = sink.get();
    s.source = std::move(source);
    s.sink = std::move(sink);
    s.ended = false;
    s.sink->start(s.source.get());
    if (s.sink->error() != QAudio::NoError || s.sink->state() == QAudio::StoppedState) {
        stopSink(s);
        s.error = EIO;
        return false;
    }
    if (!loop) {
        s.lastProcessed = -1;
        s.stalls = 0;
        QTimer::singleShot(EndCheckMs, raw, [raw] { checkEnd(raw); });
    }
    s.error = 0;
    return true;
}

void stop() { stopSink(slot()); }

bool playing()
{
    const Slot& s = slot();
    return s.sink && !s.ended;
}

int lastError() { return slot().error; }

QByteArray heldImage() { return slot().image; }

void setMusicVolume(double volume)
{
    Slot& s = slot();
    s.musicVolume = qBound(0.0, volume, 1.0);
    if (s.sink && s.loop)
        s.sink->setVolume(s.musicVolume);
}

double musicVolume() { return slot().musicVolume; }

double playingVolume()
{
    const Slot& s = slot();
    return s.sink && !s.ended ? s.sink->volume() : 1.0;
}

} // namespace waveout
