#pragma once
// The real sound server the media tests run against: PulseAudio with its null sink, which
// ALSA's "default" device (and so the "Master" mixer element) goes through. The tests read
// the sink's state back with pactl; without a server they skip.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

inline QString pactl(const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline bool soundServerUp()
{
    int code = -1;
    pactl({QStringLiteral("info")}, &code);
    return code == 0;
}

// The default sink's volume of its first channel, in PulseAudio's units (65536 = 100 %).
inline int sinkVolume()
{
    const QString out = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(":\\s*(\\d+)\\s*/")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Every channel's volume of the default sink.
inline QList<int> sinkChannelVolumes()
{
    const QString out = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")});
    QList<int> volumes;
    auto it = QRegularExpression(QStringLiteral(":\\s*(\\d+)\\s*/")).globalMatch(out);
    while (it.hasNext())
        volumes << it.next().captured(1).toInt();
    return volumes;
}

// How many streams play into the sound server.
inline int sinkInputCount()
{
    const QString out = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    return int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// What the default sink plays, recorded from its monitor source by parec (16-bit mono at
// 22050 Hz): the loudness that reaches the listener, after every stream's and the sink's
// own volume.
class MonitorRecording {
public:
    static constexpr int Rate = 22050;
    bool start()
    {
        const QString sink = pactl({QStringLiteral("get-default-sink")}).trimmed();
        if (sink.isEmpty())
            return false;
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                                               QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--rate=22050"),
                                               QStringLiteral("--latency-msec=20")});
        return parec_.waitForStarted(5000);
    }
    ~MonitorRecording()
    {
        parec_.kill();
        parec_.waitForFinished(5000);
    }
    // Samples recorded so far.
    qsizetype samples()
    {
        bytes_ += parec_.readAllStandardOutput();
        return bytes_.size() / 2;
    }
    // The largest sample magnitude in [from, to).
    int peak(qsizetype from, qsizetype to)
    {
        samples();
        const auto* s = reinterpret_cast<const qint16*>(bytes_.constData());
        int top = 0;
        for (qsizetype i = qMax<qsizetype>(0, from); i < qMin(to, bytes_.size() / 2); ++i)
            top = qMax(top, qAbs(int(s[i])));
        return top;
    }

private:
    QProcess parec_;
    QByteArray bytes_;
};

// Runs the event loop until `done` holds or `limitMs` has passed (a guard against a hang,
// not a measured duration); returns whether `done` held.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace testsupport

#define REELCASTER_NEED_SOUND_SERVER()                                                                   \
    do {                                                                                                 \
        if (!::testsupport::soundServerUp())                                                             \
            GTEST_SKIP() << "no sound server: `pactl info` fails (start PulseAudio with its null sink)"; \
    } while (0)
