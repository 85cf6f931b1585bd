#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// One run of the built reelcaster-cli as a real process.
struct CliRun {
    int exitCode = -1; // -1 when it crashed or did not end within a minute
    QString out;       // bytes mapped 1:1 (Latin-1), as the CLI writes them
    QString err;
};

inline CliRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli"), args);
    CliRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromLatin1(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace testsupport
