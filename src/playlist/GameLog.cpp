/*
 * Keeps the log of started games and reads back how a run ended. beginRun is called before the
 * game starts, and the offset it returns marks where that run's part begins; exitStatus and
 * lastErrorLine read from there to the end, so earlier runs do not count. Nothing is held between
 * calls, as the file itself is the state.
 */
#include "playlist/GameLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace gamelog {

qint64 beginRun(const QString& logFile, const QString& program, const QStringList& arguments)
{
    const QFileInfo info(logFile);
    if (info.exists() && !info.isFile())
        return -1; // not ours to write: a folder, a FIFO ...
    // A missing log has size 0 and passes by. One of exactly KeptBytes (262144) stays; one byte
    // more moves it.
    if (info.size() > KeptBytes) {
        const QString older = logFile + QLatin1String(OlderSuffix);
        const QFileInfo olderInfo(older);
        if (!olderInfo.exists() || olderInfo.isFile())
            std::rename(QFile::encodeName(logFile).constData(), QFile::encodeName(older).constData());
        if (QFileInfo(logFile).exists())
            QFile(logFile).resize(0); // the older log could not be had: start afresh anyway
    }
    QFile log(logFile);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return -1;
    // Taken before the heading is written, so the run's part includes its own "==== " line.
    const qint64 offset = log.size();
    const QString line = QStringLiteral("==== %1 %2 %3\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), program,
                                  arguments.join(QLatin1Char(' ')));
    log.write(line.toUtf8());
    return offset;
}

int exitStatus(const QString& logFile, qint64 offset)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(qMax<qint64>(0, offset)))
        return -1;
    static const QRegularExpression status(QStringLiteral("^==== exit status (\\d+)$"),
                                           QRegularExpression::MultilineOption);
    const QString text = QString::fromLocal8Bit(log.readAll());
    QRegularExpressionMatchIterator it = status.globalMatch(text);
    int found = -1;
    // The last match wins, should the output hold several such lines.
    while (it.hasNext())
        found = it.next().captured(1).toInt();
    return found;
}

QString lastErrorLine(const QString& logFile, qint64 offset)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(qMax<qint64>(0, offset)))
        return {};
    const QStringList lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression colour(QStringLiteral("\\^[0-9A-Za-z]"));
    static const QRegularExpression error(
        QStringLiteral("error|is missing|failed|couldn't|could not|cannot|can't|not supported|not found|unable"),
        QRegularExpression::CaseInsensitiveOption);
    QString last;
    // Walking backwards, the first match is the last error: after "couldn't load x" and "bye", the
    // former is returned. Without a match, last holds "bye", the first usable line met.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = *it;
        line.remove(colour);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("==== "))) // ours, not the game's
            continue;
        if (error.match(line).hasMatch())
            return line;
        if (last.isEmpty())
            last = line;
    }
    return last;
}

} // namespace gamelog
