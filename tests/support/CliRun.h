#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// One run of the built reelcaster-cli as a real process.
struct CliRun {
    int exitCode = -1; // -1 when it crashed or did not end within a minute
    QString out;       // decoded as UTF-8, as the CLI writes its text
    QString err;
    QByteArray outBytes; // stdout as written
};

inline CliRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli"), args);
    CliRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One field of the CLI's TSV output read back: \\ \t \n \r give '\' TAB LF CR.
inline QString tsvValue(const QString& field)
{
    QString value;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            value += field[i];
            continue;
        }
        const QChar next = field[++i];
        value += next == QLatin1Char('t') ? QChar('\t') : next == QLatin1Char('n') ? QChar('\n')
               : next == QLatin1Char('r') ? QChar('\r') : next;
    }
    return value;
}

// The rows of TSV output: lines split at LF, fields at TAB, each field read back.
inline QList<QStringList> tsvRows(const QString& out)
{
    QList<QStringList> rows;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields;
        for (const QString& f : line.split(QLatin1Char('\t')))
            fields << tsvValue(f);
        rows << fields;
    }
    return rows;
}

} // namespace testsupport
