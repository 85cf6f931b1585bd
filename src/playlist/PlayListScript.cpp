#include "playlist/PlayListScript.h"

#include "catalogue/PakDemos.h"
#include "platform/NativeNames.h"
#include "playlist/PlayLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace {

const char* const Header = "// Reelcaster Play List, Version 1.2";

// The steps that break the rule of the speed ladder, as they stand in the script.
const char* const Ds00 =
    "set ds00 \"cl_freezedemo 1;set d_f vstr ds01;set d_s vstr ds00;set d_s_t vstr ds10;set d_f_t vstr ds10;"
    "vstr actualplaylist;vstr actualdemo;echo ^4PAUSE\"";
const char* const Ds04 =
    "set ds04 \"cl_freezedemo 0;timescale 0.4;set d_f vstr ds05;set d_s vstr ds03;set d_s_t vstr ds04;"
    "set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo ^1SLOWMOTION\"";
const char* const Ds10 =
    "set ds10 \"cl_freezedemo 0;timescale 1.0;set d_f vstr ds11;set d_s vstr ds09;set d_s_t vstr ds04;"
    "set d_f_t vstr ds25;vstr actualplaylist;vstr actualdemo;echo ^2NORMALSPEED\"";
const char* const Ds25 =
    "set ds25 \"cl_freezedemo 0;timescale 2.5;set d_f vstr ds26;set d_s vstr ds24;set d_f_t vstr ds25;"
    "set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo ^3FASTFORWARD\"";
const char* const Ds90 =
    "set ds90 \"cl_freezedemo 0;timescale 9.0; set d_f vstr dsmax; set d_s vstr ds39; set d_f_t vstr ds10; "
    "set d_s_t vstr ds_s;vstr actualplaylist;vstr actualdemo;echo SPEED 9.0\"";
const char* const DsMax =
    "set dsmax \"cl_freezedemo 0;timescale 100; set d_f vstr dsmax; set d_s vstr ds39; set d_f_t vstr ds10; "
    "set d_s_t vstr ds_s;vstr actualplaylist;vstr actualdemo;echo ^4MAXSPEED\"";

const char* const StartValues[] = {
    "set ds_s \"vstr ds04\"", "set ds_f \"vstr ds25\"",   "set d_f \"vstr ds11\"",
    "set d_s \"vstr ds09\"",  "set d_s_t \"vstr ds_s\"", "set d_f_t \"vstr ds_f\"",
};
const char* const Bindings[] = {
    "bind kp_plus \"vstr d_f\"",
    "bind kp_minus \"vstr d_s\"",
    "bind kp_enter \"vstr d_s_t\"",
    "bind kp_del \"vstr d_f_t\"",
};

// The announcement's longest UTF-8 form: with a play path of at most 200 characters an
// entry line stays well below the 1023 bytes at which the game cuts a console line.
constexpr qsizetype MaxAnnouncementBytes = 400;

// The caption as the script announces it: made safe, in its display form, cut to
// MaxAnnouncementBytes without splitting a character.
QString announcement(const QString& caption)
{
    QString text = ScriptSafeText(platform::displayName(caption));
    while (text.toUtf8().size() > MaxAnnouncementBytes)
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    return text;
}

QString step(int n)
{
    return QStringLiteral("ds%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A regular step: tenths is the timescale in tenths; the slow-motion toggle is set first
// below 1.8, the fast-forward toggle from 1.8 on.
QString regularStep(int n, int tenths, int next, int previous)
{
    const QString t = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    const QString toggles = n <= 17 ? QStringLiteral("set d_s_t vstr ds10;set d_f_t vstr ds10")
                                    : QStringLiteral("set d_f_t vstr ds10;set d_s_t vstr ds10");
    return QStringLiteral("set %1 \"cl_freezedemo 0;timescale %2;set d_f vstr %3;set d_s vstr %4;%5;"
                          "vstr actualplaylist;vstr actualdemo;echo SPEED %2\"")
        .arg(step(n), t, step(next), step(previous), toggles);
}

QStringList speedTable()
{
    QStringList lines{QLatin1String(Ds00)};
    for (int n = 1; n <= 39; ++n) {
        if (n == 4)
            lines << QLatin1String(Ds04);
        else if (n == 10)
            lines << QLatin1String(Ds10);
        else if (n == 25)
            lines << QLatin1String(Ds25);
        else
            lines << regularStep(n, n, n + 1, n - 1);
    }
    lines << regularStep(40, 40, 50, 39);
    for (int n = 50; n <= 80; n += 10)
        lines << regularStep(n, n, n + 10, 39);
    lines << QLatin1String(Ds90) << QLatin1String(DsMax);
    return lines;
}

bool isPakDemo(const DemoEntry& entry)
{
    return IsPakFileName(entry.column(ColLocation));
}

// The path of a disk demo below the game's demos folder, without extension; empty when
// it lies outside.
QString pathBelow(const DemoEntry& entry, const QString& gameDemosDir)
{
    if (gameDemosDir.isEmpty())
        return QString();
    const QString demos = QDir::cleanPath(gameDemosDir);
    const QString location = QDir::cleanPath(entry.column(ColLocation));
    if (location == demos)
        return entry.Caption;
    const QString front = demos.endsWith(QLatin1Char('/')) ? demos : demos + QLatin1Char('/');
    if (!location.startsWith(front))
        return QString();
    return location.mid(front.size()) + QLatin1Char('/') + entry.Caption;
}

// One entry of the list as the script names it, with the play link it needs.
struct PlayEntry {
    QString playPath;
    QString caption;
    std::optional<playlinks::PlayLink> link; // none: the game is given the demo's own path
};

// The path the game can be given for the demo itself; empty when it needs a play link.
QString ownPlayPath(const DemoEntry& entry, const QString& gameDemosDir, playlinks::PakDemoFolders& pakFolders)
{
    // A pak demo: the game opens demos/<path> through its file system, which searches the paks.
    const QString path = isPakDemo(entry) ? pakFolders.folderOf(entry) + entry.Caption : pathBelow(entry, gameDemosDir);
    return playlinks::IsPlainPlayPath(path) ? path : QString();
}

// Every entry once: its play path and, where that is a play link, what the link gives.
std::vector<PlayEntry> resolveEntries(const std::vector<DemoEntry>& playList, const QString& gameDemosDir)
{
    playlinks::PakDemoFolders pakFolders;
    std::vector<PlayEntry> entries;
    entries.reserve(playList.size());
    for (const DemoEntry& row : playList) {
        PlayEntry entry{ownPlayPath(row, gameDemosDir, pakFolders), row.Caption, std::nullopt};
        if (entry.playPath.isEmpty()) {
            entry.link = playlinks::PlayLinkOf(row, pakFolders);
            entry.playPath = playlinks::PlayPathOfLink(entry.link->fileName);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The script for the entries, as text: nothing is looked up or touched here.
QByteArray renderScript(const std::vector<const PlayEntry*>& entries, const QString& fileName, bool loop, bool timeDemos)
{
    QStringList lines{QLatin1String(Header)};
    lines << speedTable();
    for (const char* line : StartValues)
        lines << QLatin1String(line);
    lines << QStringLiteral("set actualplaylist echo ^5Reelcaster ^51.2 ^5(%1)")
                 .arg(ScriptSafeText(platform::displayName(fileName)));
    for (const char* line : Bindings)
        lines << QLatin1String(line);
    lines << (timeDemos ? QStringLiteral("timedemo 1") : QStringLiteral("timedemo 0"));
    const std::size_t n = entries.size();
    for (std::size_t i = 1; i <= n; ++i) {
        QString line = QStringLiteral("set d%1 \"demo %2; set actualdemo echo Demo #^2%1^7 of ^2%3^7: ^3%4; vstr ds10;")
                           .arg(QString::number(i), entries[i - 1]->playPath, QString::number(n),
                                announcement(entries[i - 1]->caption));
        if (i < n)
            line += QStringLiteral(" set nextdemo vstr d%1").arg(i + 1);
        else if (loop)
            line += QStringLiteral(" set nextdemo vstr d1");
        line += QLatin1Char('"');
        lines << line;
    }
    lines << QStringLiteral("vstr d1");

    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

QString ScriptSafeText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            safe += QLatin1Char('\'');
        else if (c == QLatin1Char(';'))
            safe += QLatin1Char(',');
        else if (c.category() == QChar::Other_Control)
            safe += QLatin1Char(' ');
        else if (c == QLatin1Char('/') && i + 1 < text.size() &&
                 (text[i + 1] == QLatin1Char('/') || text[i + 1] == QLatin1Char('*')))
            safe += QLatin1String("/ ");
        else
            safe += c;
    }
    return safe;
}

QString ShortPathOf(const QString&)
{
    return QString();
}

QString DemoPlayPath(const DemoEntry& entry, const QString& gameDemosDir)
{
    playlinks::PakDemoFolders pakFolders;
    return DemoPlayPath(entry, gameDemosDir, pakFolders);
}

QString DemoPlayPath(const DemoEntry& entry, const QString& gameDemosDir, playlinks::PakDemoFolders& pakFolders)
{
    const QString own = ownPlayPath(entry, gameDemosDir, pakFolders);
    return own.isEmpty() ? playlinks::PlayLinkPath(entry) : own;
}

PlayListWritten WritePlayList(const QString& path, const std::vector<DemoEntry>& playList,
                              const ScriptOptions& options, const QString& gameDemosDir)
{
    // 1. Every entry once: the name the game is given, and the play links that needs.
    const std::vector<PlayEntry> entries = resolveEntries(playList, gameDemosDir);
    std::vector<playlinks::PlayLink> links;
    for (const PlayEntry& entry : entries)
        if (entry.link)
            links.push_back(*entry.link);

    // 2. The links, before the script names them: an entry whose link cannot be had is
    // left out rather than named in vain.
    playlinks::LinkFolder linkFolder(gameDemosDir);
    const QHash<QString, playlinks::LinkFailure> failures = linkFolder.make(links);
    PlayListWritten result;
    std::vector<const PlayEntry*> playable;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto failure = entries[i].link ? failures.constFind(entries[i].link->fileName) : failures.cend();
        if (failure != failures.cend())
            result.leftOut.push_back({i, *failure});
        else
            playable.push_back(&entries[i]);
    }
    if (playable.empty())
        return result; // nothing to play: the old file stays

    // 3. The script as text, then the file.
    const QByteArray script = renderScript(playable, QFileInfo(path).fileName(), options.LoopDemos, options.TimeDemos);
    QString error;
    bool refused = false;
    if (!platform::writeFileReplacing(path, script, error, &refused))
        throw PlayListWriteError(error.toStdString(), refused);
    result.written = true;

    // Our links that no play list names any more go: neither this one nor a saved list
    // beside it or in the home game folder (where launchers' lists live).
    QSet<QString> keep;
    for (const playlinks::PlayLink& link : links)
        keep.insert(link.fileName);
    keep.unite(playlinks::LinksNamedByPlayLists(QFileInfo(path).absolutePath()));
    const QString baseDir = QFileInfo(QDir::cleanPath(gameDemosDir)).absolutePath();
    if (!gameDemosDir.isEmpty() && baseDir != QFileInfo(path).absolutePath())
        keep.unite(playlinks::LinksNamedByPlayLists(baseDir));
    linkFolder.clean(keep);
    return result;
}
