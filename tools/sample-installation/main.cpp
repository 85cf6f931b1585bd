// reelcaster-sample-install DIR
// Writes a small game folder that Reelcaster accepts: the game program stub, baseq3, and
// baseq3/demos with sub-directories holding demos made here, plus one pak with demos.
// Most are .dm3; a few are of the later formats (one beside a .dm3 of the same name).
#include "StoredZipWriter.h"
#include "support/DemoWriter.h"
#include "support/LaterDemoWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Only path decides where a demo lands; the other fields are handed to the demo writer by
// demoBytes(). For PakDemos the path is below demos/ inside the pak.
struct SampleDemo {
    const char* path; // below baseq3/demos, without ".dm3"
    const char* map;
    int gameType;
    QList<QByteArray> players;
    qsizetype size;
};

// Paths must be unique, because writeFile() truncates and a repeat would replace the earlier demo.
// Equal file names in different folders are fine, as with final, tourney/final and team/final.
const QList<SampleDemo> Demos = {
    {"final", "q3dm17", 1, {"^1Red^7Baron", "Blue Thunder"}, 480000},
    {"q3dm1_warmup", "q3dm1", 0, {"Visor", "^3Sarge", "Major Tom"}, 64000},
    {"q3dm2_ffa", "q3dm2", 0, {"Anarki", "^5Klesk", "Xaero", "Uriel"}, 150000},
    {"q3dm3 late night", "q3dm3", 0, {"^2Doom Guy", "Hunter"}, 220000},
    {"q3dm4", "q3dm4", 0, {"Orbb", "Bitterman"}, 90000},
    {"q3dm5_lan", "q3dm5", 2, {"Grunt"}, 30000},
    {"q3dm6 campgrounds", "q3dm6", 1, {"^4Stryder", "^1Phobos"}, 1250000},
    {"q3dm7_temple", "q3dm7", 0, {"Willits", "eric", "Mr Elusive", "Ares"}, 124801},
    {"q3dm8", "q3dm8", 0, {"Sorlag", "Razor"}, 40000},
    {"q3dm9", "q3dm9", 3, {"^1Red One", "^4Blue One", "^1Red Two", "^4Blue Two"}, 700000},
    {"q3dm10", "q3dm10", 0, {"Slash"}, 12000},
    {"q3dm11_big", "q3dm11", 3, {"^1A", "^4B", "^1C", "^4D", "^1E", "^4F"}, 3500000},
    {"q3dm12", "q3dm12", 0, {"Keel", "Lucy"}, 77000},
    {"q3dm13", "q3dm13", 0, {"Tank Jr", "Wrack"}, 53000},
    {"q3dm14", "q3dm14", 2, {"Hossman"}, 26000},
    {"q3dm15", "q3dm15", 0, {"Ranger", "Doom"}, 310000},
    {"q3dm16", "q3dm16", 0, {"Sarge", "Visor"}, 99000},
    {"empty demo", "q3dm1", 0, {}, 0},
    {"tiny", "q3dm2", 0, {"x"}, 700},
    {"Zeta final", "q3dm17", 1, {"^6Zeta", "^3Alpha"}, 150000},
    {"tourney/q3tourney1", "q3tourney1", 1, {"^1Hunter", "^4Klesk"}, 540000},
    {"tourney/q3tourney2", "q3tourney2", 1, {"Xaero", "Anarki"}, 820000},
    {"tourney/q3tourney3", "q3tourney3", 1, {"^3Major", "Orbb"}, 205000},
    {"tourney/q3tourney4", "q3tourney4", 1, {"Bones", "Uriel"}, 330000},
    {"tourney/q3tourney5", "q3tourney5", 1, {"Crash", "Sarge"}, 410000},
    {"tourney/q3tourney6", "q3tourney6", 1, {"Xaero", "Sorlag"}, 615000},
    {"tourney/final", "q3tourney6", 1, {"Xaero", "^1Hunter"}, 900000},
    {"ctf/q3ctf1", "q3ctf1", 4, {"^1Red Flag", "^4Blue Flag", "^1Runner", "^4Chaser"}, 1800000},
    {"ctf/q3ctf2", "q3ctf2", 4, {"^1R1", "^4B1", "^1R2", "^4B2"}, 950000},
    {"ctf/q3ctf3", "q3ctf3", 4, {"^1R1", "^4B1"}, 450000},
    {"ctf/q3ctf4", "q3ctf4", 4, {"^1R1", "^4B1", "^1R2", "^4B2", "^1R3", "^4B3"}, 2600000},
    {"ctf/2000/q3ctf1 finals", "q3ctf1", 4, {"^1Team Red", "^4Team Blue"}, 1100000},
    {"ctf/2000/q3ctf2 semis", "q3ctf2", 4, {"^1Team Red", "^4Team Blue"}, 760000},
    {"team/q3dm9_tdm", "q3dm9", 3, {"^1Alpha", "^4Bravo", "^1Charlie", "^4Delta"}, 1400000},
    {"team/q3dm12_tdm", "q3dm12", 3, {"^1Echo", "^4Foxtrot"}, 860000},
    {"team/q3dm14_tdm", "q3dm14", 3, {"^1Golf", "^4Hotel"}, 380000},
    {"team/final", "q3dm7", 3, {"^1Red Team Captain", "^4Blue Team Captain"}, 1500000},
    {"single/q3dm0 intro", "q3dm0", 2, {"Player", "Crash"}, 45000},
    {"single/q3tourney6 xaero", "q3tourney6", 2, {"Player", "Xaero"}, 510000},
    {"single/q3dm19", "q3dm19", 2, {"Player", "Visor", "Orbb"}, 260000},
};

// These go into the pak and not onto the disk as loose files: demo001 becomes the member
// demos/demo001.dm3.
const QList<SampleDemo> PakDemos = {
    {"demo001", "q3dm7", 0, {"Willits", "^4Stryder", "TODDH", "Mr Elusive"}, 60000},
    {"demo002", "q3dm1", 0, {"eric", "Mr Elusive", "Willits", "Ares"}, 45000},
    {"sample ctf", "q3ctf1", 4, {"^1Red", "^4Blue"}, 30000},
};

// Later-format demos: path below baseq3/demos (or demos/ in the pak) with its extension.
struct LaterSample {
    // The extension is written by hand and must agree with match.protocol, since neither is
    // derived from the other: .dm_68 goes with 68, .dm_71 with 71.
    const char* path;
    laterdemo::Match match;
};

laterdemo::Match match(int protocol, const char* map, const char* title, int gameType, const char* host,
                       QList<laterdemo::Player> players, int snapshots)
{
    laterdemo::Match m;
    m.protocol = protocol;
    m.map = map;
    m.title = title;
    m.music = protocol >= 70 ? "music/fla22k_02.ogg" : "music/fla22k_03.wav";
    m.gameType = gameType;
    m.host = host;
    m.version = protocol >= 70 ? "ioq3+oa 1.35_GIT_0.8.8 linux-x86_64 Jan 1 2012"
                               : "ioq3 1.36_GIT_4e6d9bb8-2019-10-20 linux-x86_64 Oct 20 2019";
    m.players = std::move(players);
    m.snapshots = snapshots;
    // Entity data in about the proportion of real recordings.
    m.entityBytes = protocol >= 70 ? 240 : 90;
    return m;
}

// Playing times: (snapshots - 1) x 50 ms.
const QList<LaterSample> LaterDemos = {
    // 1:47.300, beside tourney/final.dm3.
    {"tourney/final.dm_68",
     match(68, "q3tourney6", "The Very End of You", 1, "^3Sample ^7Duel Server",
           {{"^1Hunter", "hunter/red", 0}, {"^5Xaero^7", "xaero", 0}}, 2147)},
    // 2:41.050
    {"team/q3dm7 tdm.dm_68",
     match(68, "q3dm7", "Temple of Retribution", 3, "^1Sample ^4Team Server",
           {{"^1Grunt", "grunt/red", 1}, {"^4Sarge", "sarge/blue", 2}, {"^1Major^7 Tom", "major/red", 1},
            {"^4Visor", "visor/blue", 2}},
           3222)},
};

// 1:12.450, in the pak.
const LaterSample PakLaterDemo = {
    "oasago2 ffa.dm_71",
    match(71, "oasago2", "Sago's Castle", 0, "^2Sample ^7OpenArena Server",
          {{"^3Ayumi", "ayumi", 0}, {"Sergei", "sergei", 0}, {"^6Jenna^7", "jenna", 0}}, 1450)};

// Returns the exit code as well as printing, so main() can leave with a single return statement.
// Usage and write errors share code 2, and files written before the failure stay in place.
int fail(const QString& message)
{
    QTextStream(stderr) << "reelcaster-sample-install: " << message << '\n';
    return 2;
}

// The parent folder must exist, since QFile creates none. An existing file is replaced, and empty
// input succeeds with an empty file because 0 bytes written equals size 0.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray demoBytes(const SampleDemo& d)
{
    return demowriter::typicalDemo(d.map, d.gameType, d.players, d.size, "Sample Server");
}

} // namespace

// Stops at the first file that cannot be written. A second run into the same folder overwrites the
// files of the same names and leaves others alone.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A leading dash is refused so that an option such as --help is not taken for a folder name
    // and created.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return fail(QStringLiteral("usage: reelcaster-sample-install DIR"));
    // A relative argument is resolved against the working directory: "sample" given in /tmp
    // becomes /tmp/sample.
    const QString root = QDir(args.first()).absolutePath();
    const QString base = root + QStringLiteral("/baseq3");
    const QString demos = base + QStringLiteral("/demos");
    // Creates the root and baseq3 on the way, which the writes of the program and the pak rely on;
    // a folder that already exists counts as success.
    if (!QDir().mkpath(demos))
        return fail(QStringLiteral("cannot create %1").arg(demos));

    // The game program runs the stand-in game built beside this tool: it opens the engine's
    // window, makes the command pipe and logs what it is told to baseq3/standin.log.
    const QString program = root + QStringLiteral("/quake3.x86_64");
    // encodeName() gives the bytes used for file names on disk, so the shell looks up the same
    // path. The macro must expand to a string literal.
    const QByteArray standIn = QFile::encodeName(QStringLiteral(REELCASTER_STANDIN));
    if (!writeFile(program, "#!/bin/sh\n# Stand-in for the game program of the sample installation.\n"
                            "standin='" + standIn + "'\n"
                            "[ -x \"$standin\" ] || exit 0\n"
                            "exec \"$standin\" \"$@\"\n"))
        return fail(QStringLiteral("cannot write %1").arg(program));
    // A newly written file has no execute bits; they are added to the permissions it already has,
    // so that the script can be started directly.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);

    for (const SampleDemo& d : Demos) {
        const QString path = demos + QLatin1Char('/') + QLatin1String(d.path) + QStringLiteral(".dm3");
        // "ctf/2000/q3ctf1 finals" needs ctf/2000 first. The result is not checked here because
        // without the folder the write that follows fails and reports the path.
        QDir().mkpath(QFileInfo(path).path());
        if (!writeFile(path, demoBytes(d)))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }

    for (const LaterSample& d : LaterDemos) {
        const QString path = demos + QLatin1Char('/') + QLatin1String(d.path);
        QDir().mkpath(QFileInfo(path).path());
        if (!writeFile(path, laterdemo::matchDemo(d.match)))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }

    StoredZipWriter pak;
    // A fixed time keeps the members' timestamps equal from run to run. 14 is even, so the
    // two-second steps of the DOS format lose nothing.
    const QDateTime recorded(QDate(2000, 4, 27), QTime(21, 30, 14));
    for (const SampleDemo& d : PakDemos)
        pak.add("demos/" + QByteArray(d.path) + ".dm3", demoBytes(d), recorded);
    pak.add("demos/" + QByteArray(PakLaterDemo.path), laterdemo::matchDemo(PakLaterDemo.match), recorded);
    const QString pakPath = base + QStringLiteral("/zz-sample-demos.pk3");
    if (!pak.writeTo(pakPath))
        return fail(QStringLiteral("cannot write %1").arg(pakPath));

    // Reached only when every file was written; errors go to stderr, so a calling script can read
    // the folder from stdout.
    QTextStream(stdout) << root << '\n';
    return 0;
}
