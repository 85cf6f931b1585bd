/*
 * Cuts a stretch out of a demo and saves it as a demo file of its own. clipAround turns an event's
 * time into a range, and writeClip has cutDemo cut that range, writes the result under a temporary
 * name and renames it to one built by clipFileName. A failure comes back as text in the result's
 * error, with no path set.
 */
#include "highlights/Clips.h"

#include "catalogue/DemoFormats.h"
#include "highlights/Cut.h"
#include "platform/NativeNames.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace highlights {
namespace {

// "2m05s"
QString timeWord(std::int64_t ms)
{
    // Parts of a second are dropped and minutes are not turned into hours: 125999 gives "2m05s",
    // 3725000 gives "62m05s".
    const std::int64_t s = std::max<std::int64_t>(0, ms) / 1000;
    return QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The stem with every character that could lead out of the folder or hide in a listing
// replaced by '_', and at most maxBytes bytes of its encoded name.
QString safeStem(const QString& stem, qsizetype maxBytes)
{
    QString out;
    for (const QChar c : stem) {
        const char16_t u = c.unicode();
        const bool bad = u == '/' || u == '\\' || u < 0x20 || u == 0x7f;
        out += bad ? QChar(u'_') : c;
    }
    // One character can take several bytes once encoded, so the size is measured again after each
    // cut.
    while (platform::encodeName(out).size() > maxBytes)
        out.chop(1);
    // Tested after the shortening, which may itself leave only dots; "." and ".." would name
    // folders.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size())
        out = QStringLiteral("clip");
    return out;
}

bool writeNew(const QString& path, QByteArrayView bytes)
{
    std::FILE* f = platform::openStream(path, "wbx"); // never an existing entry
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), f) == std::size_t(bytes.size());
    // Closing writes out what is still buffered, so a full disk may show only here. It stands
    // apart from the write so that a failed write closes the file too.
    const bool closed = std::fclose(f) == 0;
    if (!(written && closed))
        platform::removeFile(path);
    return written && closed;
}

} // namespace

ClipRange clipAround(std::int64_t eventMs, std::int64_t lastMs)
{
    ClipRange r{std::max<std::int64_t>(0, eventMs - ClipLeadMs), eventMs + ClipTailMs};
    // A lastMs of 0 or less sets no limit. An event far enough past lastMs gets an end before its
    // start, which writeClip refuses.
    if (lastMs > 0)
        r.toMs = std::min(r.toMs, lastMs);
    return r;
}

QString defaultClipFolder(const QString& demosDir)
{
    return demosDir + QStringLiteral("/clips");
}

QString clipFileName(const QString& demoFileName, ClipRange range)
{
    const qsizetype dot = demoFileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot is no extension, so ".duel" is all stem and gets ".dm_68".
    const QString extension = dot > 0 ? demoFileName.mid(dot) : QStringLiteral(".dm_68");
    const QString stem = dot > 0 ? demoFileName.left(dot) : demoFileName;
    // "duel.dm_68" from 80000 to 100000 becomes "duel_1m20s-1m40s.dm_68". The limits of 200 and 16
    // bytes leave room for the times and a number within the usual 255 bytes.
    return safeStem(stem, 200) + QLatin1Char('_') + timeWord(range.fromMs) + QLatin1Char('-') + timeWord(range.toMs)
        + safeStem(extension, 16);
}

ClipWrite writeClip(QByteArrayView demo, const QString& demoFileName, ClipRange range, const QString& folder)
{
    ClipWrite out;
    if (range.toMs <= range.fromMs) {
        out.error = QStringLiteral("The clip's end must come after its start.");
        return out;
    }
    const int protocol = demoformat::ProtocolOfName(demoFileName);
    const CutResult cut = cutDemo(demo, protocol, range.fromMs, range.toMs);
    if (!cut.error.isEmpty()) {
        out.error = QStringLiteral("The clip cannot be cut: %1").arg(cut.error);
        return out;
    }
    // Stays set when a later step fails, so it is no sign of success.
    out.snapshots = cut.snapshots;
    // Made only after the cut has succeeded, so a demo that cannot be cut leaves no new folder
    // behind.
    if (!platform::makeDirectory(folder)) {
        out.error = QStringLiteral("The folder %1 cannot be made.").arg(platform::displayName(folder));
        return out;
    }
    // Written whole under a name no demo listing takes, then given the first free name.
    QString temporary;
    // The process id keeps two running programs apart, and the number steps past files left
    // behind.
    for (int n = 0; n < 1000 && temporary.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("%1/.rc-clip-%2-%3")
                                      .arg(folder)
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(n);
        if (!platform::pathExists(candidate) && writeNew(candidate, cut.demo))
            temporary = candidate;
    }
    if (temporary.isEmpty()) {
        out.error = QStringLiteral("The clip cannot be written into %1.").arg(platform::displayName(folder));
        return out;
    }
    const QString name = clipFileName(demoFileName, range);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The first try is the plain name, then "-2", "-3" and so on go before the extension, so the
    // clip keeps its protocol.
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = folder + QLatin1Char('/')
            + (n == 1 ? name : name.left(dot) + QStringLiteral("-%1").arg(n) + name.mid(dot));
        if (platform::pathExists(candidate))
            continue;
        if (platform::renameFile(temporary, candidate)) {
            out.path = candidate;
            return out;
        }
        if (!platform::pathExists(candidate))
            break; // not taken meanwhile: the rename itself failed
    }
    platform::removeFile(temporary);
    out.error = QStringLiteral("The clip cannot be given a name in %1.").arg(platform::displayName(folder));
    return out;
}

} // namespace highlights
