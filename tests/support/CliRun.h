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

// The shell line that limits reelcaster-cli's address space to 1.5 GB, so that a run which
// would allocate gigabytes fails at once; empty when the CLI cannot start under it at all (a
// build with AddressSanitizer reserves terabytes of address space).
inline QString cliMemoryLimit()
{
    static const QString limit = [] {
        const QString line = QStringLiteral("ulimit -v 1500000");
        QProcess p;
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line + QStringLiteral("\nexec \"$0\""),
                                            QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli")});
        const bool started = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 2;
        return started ? line : QString();
    }();
    return limit;
}

// One run of reelcaster-cli under a shell's limits (e.g. cliMemoryLimit()); a run that has
// not ended after a minute is stopped and counts as not finished.
struct LimitedCliRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline LimitedCliRun runCliUnder(const QString& limits, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), limits + QStringLiteral("\nexec \"$0\" \"$@\""),
                        QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli")}
                + args);
    LimitedCliRun r;
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished)
        p.kill();
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace testsupport
