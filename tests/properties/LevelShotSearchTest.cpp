// Level shots and player icons found in the game's paks: the order the paks are searched
// in, names from demos that must not lead out of the game folder, paks that cannot be read,
// and paks that change on disk between two openings while their directories are kept.
#include "properties/LevelShotSearch.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStamp.h"
#include "support/PictureBytes.h"
#include "support/SpecialFiles.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using namespace properties;

namespace {

// Pictures whose width tells them apart.
std::string jpegOfWidth(int width)
{
    return testsupport::jpegOf(testsupport::filledImage(width, 4, Qt::darkCyan));
}

std::string tgaOfWidth(int width)
{
    return testsupport::targaOf(testsupport::filledImage(width, 3, QColor(0x40, 0x40, 0x40)));
}

std::string pakOf(const std::vector<std::pair<std::string, std::string>>& members)
{
    testsupport::ZipWriter zip;
    for (const auto& [name, data] : members) {
        testsupport::ZipMember m;
        m.name = name;
        m.data = data;
        m.method = 8;
        zip.add(m);
    }
    testsupport::ZipMember map;
    map.name = "maps/some.bsp";
    map.data = std::string(300, 'b');
    zip.add(map);
    return zip.bytes();
}

class LevelShotSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetPakDirectories();
        ASSERT_TRUE(tmp.isValid());
        paths.GameDir = tmp.filePath(QStringLiteral("game"));
        paths.AppDir = tmp.filePath(QStringLiteral("app"));
        paths.deriveFromGameDir();
        ASSERT_TRUE(QDir().mkpath(paths.BaseDir));
    }
    void TearDown() override { ForgetPakDirectories(); }

    static void write(const QString& path, const std::string& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    }
    // The pak names of a folder in the file system's order.
    static QStringList listed(const QString& folder)
    {
        QStringList names;
        platform::listDirectory(folder, [&](const platform::DirEntry& e) { names << e.name; });
        return names;
    }
    QString base(const QString& name) const { return paths.BaseDir + QLatin1Char('/') + name; }

    QTemporaryDir tmp;
    AppPaths paths;
};

// Which picture a search found: the pak's name and the picture's width.
struct Found {
    std::string pak;
    int width = 0;
    bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Found& f) { return os << f.pak << " width " << f.width; }

TEST_F(LevelShotSearchTest, PaksAreSearchedInTheirOrder)
{
    // Paks "@0".."@3" are fillers, named by their place in the file system's order, so a
    // case can say "the first pak listed" whatever order the file system keeps.
    // Widths: 10 + 10 * pak + 1 for a JPEG, + 2 for a Targa picture; a width of 7 is a
    // JPEG in pak0.pk3.
    struct Pak {
        std::string name;  // "@k" or a file name
        std::vector<std::string> shots; // "xyz.jpg", "xyz.tga", "bad:xyz.jpg" (cannot be decoded)
    };
    struct Case {
        const char* what;
        std::string map;
        std::string referenced;
        std::vector<Pak> paks;
        Found expected; // pak "" for none
    };
    const std::vector<Case> cases = {
        {"standard map from pak0", "q3dm17", "-1",
         {{"pak0.pk3", {"q3dm17.jpg"}}, {"@0", {"q3dm17.jpg"}}, {"q3dm17.pk3", {"q3dm17.jpg"}}},
         {"pak0.pk3", 7}},
        {"standard map missing in pak0: no other pak is asked", "q3dm17", "-1",
         {{"pak0.pk3", {}}, {"@0", {"q3dm17.jpg"}}, {"q3dm17.pk3", {"q3dm17.jpg"}}}, {}},
        {"own pak before every other pak", "xyz", "-1",
         {{"@0", {"xyz.jpg"}}, {"@1", {"xyz.jpg"}}, {"@2", {"xyz.jpg"}}, {"xyz.pk3", {"xyz.tga"}}},
         {"xyz.pk3", 42}},
        {"referenced paks next, letter case ignored", "xyz", "baseq3/pak0 BASEQ3/Ref baseq3/gone",
         {{"@0", {"xyz.jpg"}}, {"@1", {"xyz.jpg"}}, {"ref.pk3", {"xyz.tga"}}}, {"ref.pk3", 32}},
        {"own pak before referenced ones", "xyz", "baseq3/ref",
         {{"ref.pk3", {"xyz.jpg"}}, {"xyz.pk3", {"xyz.jpg"}}}, {"xyz.pk3", 21}},
        {"a referenced pak0.pk3 is searched", "xyz", "baseq3/pak0",
         {{"pak0.pk3", {"xyz.jpg"}}}, {"pak0.pk3", 7}},
        {"pak0.pk3 is left out of the pass over every pak", "xyz", "-1",
         {{"pak0.pk3", {"xyz.jpg"}}, {"@0", {}}, {"@1", {}}}, {}},
        {"JPEG before Targa within a pak", "xyz", "-1",
         {{"@0", {"xyz.tga", "xyz.jpg"}}, {"@1", {"xyz.jpg"}}}, {"@0", 11}},
        {"a Targa picture in an earlier pak beats a JPEG in a later one", "xyz", "-1",
         {{"@0", {"xyz.tga"}}, {"@1", {"xyz.jpg"}}}, {"@0", 12}},
        {"member names stored in other letter case", "xyz", "-1",
         {{"@0", {"XYZ.TGA"}}, {"@1", {"xyz.jpg"}}}, {"@0", 12}},
        {"a JPEG that cannot be decoded gives way to the Targa picture", "xyz", "-1",
         {{"@0", {"bad:xyz.jpg", "xyz.tga"}}, {"@1", {"xyz.jpg"}}}, {"@0", 12}},
        {"corrupt paks are passed over", "xyz", "baseq3/corrupt",
         {{"@0", {"corrupt"}}, {"corrupt.pk3", {"corrupt"}}, {"@1", {"xyz.tga"}}}, {"@1", 32}},
        {"no pak holds it", "xyz", "baseq3/ref", {{"@0", {"abc.jpg"}}, {"ref.pk3", {}}}, {}},
        {"another map's shot is not taken", "xyz", "-1", {{"@0", {"xyz2.jpg", "xy.jpg"}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        paths.GameDir = dir.filePath(QStringLiteral("game"));
        paths.deriveFromGameDir();
        ASSERT_TRUE(QDir().mkpath(paths.BaseDir));
        // The fillers first (empty), to learn their order.
        int fillers = 0;
        for (const Pak& p : c.paks)
            fillers += p.name[0] == '@';
        for (int i = 0; i < fillers; ++i)
            write(base(QStringLiteral("f%1.pk3").arg(i)), "");
        std::map<std::string, std::string> nameOf;
        for (const QString& name : listed(paths.BaseDir))
            nameOf["@" + std::to_string(nameOf.size())] = name.toStdString();
        int index = 0;
        std::map<std::string, int> indexOf;
        for (const Pak& p : c.paks) {
            const std::string name = p.name[0] == '@' ? nameOf.at(p.name) : p.name;
            indexOf[name] = index;
            std::vector<std::pair<std::string, std::string>> members;
            bool corrupt = false;
            for (const std::string& shot : p.shots) {
                corrupt |= shot == "corrupt";
                const bool bad = shot.rfind("bad:", 0) == 0;
                const std::string file = bad ? shot.substr(4) : shot;
                const bool jpg = file.size() > 4 && (file.substr(file.size() - 4) == ".jpg" || file.substr(file.size() - 4) == ".JPG");
                const int width = name == "pak0.pk3" ? 7 : 10 + 10 * index + (jpg ? 1 : 2);
                members.emplace_back("levelshots/" + file, bad ? std::string("\xFF\xD8 not a picture") : jpg ? jpegOfWidth(width) : tgaOfWidth(width));
            }
            write(base(QString::fromStdString(name)), corrupt ? std::string(5000, 'P') : pakOf(members));
            ++index;
        }
        QImage picture(3, 3, QImage::Format_RGB32);
        QString pak = QStringLiteral("untouched");
        const bool found = FindLevelShot(paths, QString::fromStdString(c.map), QString::fromStdString(c.referenced), picture, pak);
        Found expected = c.expected;
        if (!expected.pak.empty() && expected.pak[0] == '@')
            expected.pak = nameOf.at(expected.pak);
        if (expected.pak.empty()) {
            EXPECT_FALSE(found);
            EXPECT_EQ(pak, QStringLiteral("untouched"));
            EXPECT_EQ(picture.width(), 3);
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(pak, base(QString::fromStdString(expected.pak)));
            EXPECT_EQ((Found{QFileInfo(pak).fileName().toStdString(), picture.width()}), expected);
        }
        // A second opening, with the directories kept, finds the same.
        QImage again;
        QString againPak;
        EXPECT_EQ(FindLevelShot(paths, QString::fromStdString(c.map), QString::fromStdString(c.referenced), again, againPak), found);
        EXPECT_EQ(againPak, found ? pak : QString());
    }
}

TEST_F(LevelShotSearchTest, NamesFromTheDemoNeverLeadOutOfTheGameFolder)
{
    // Paks holding the shot outside the game folder, where hostile words would lead.
    const std::string shot = pakOf({{"levelshots/xyz.jpg", jpegOfWidth(9)}});
    write(tmp.filePath(QStringLiteral("x.pk3")), shot);
    write(tmp.filePath(QStringLiteral("game/x.pk3")), shot); // inside, reached by "x"
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("etc"))));
    write(tmp.filePath(QStringLiteral("etc/x.pk3")), shot);
    const QString absolute = tmp.filePath(QStringLiteral("etc/x"));
    const QString hostile = QStringLiteral("../x ../../x baseq3/../../x baseq3/../../etc/x %1 ..\\x baseq3\\..\\..\\x "
                                           "baseq3/x\x01 baseq3/..")
                                .arg(absolute);
    const QStringList list = LevelShotSearchList(paths, QStringLiteral("xyz"), hostile);
    EXPECT_TRUE(list.isEmpty()) << list.join(QLatin1Char(' ')).toStdString();
    QImage picture;
    QString pak;
    EXPECT_FALSE(FindLevelShot(paths, QStringLiteral("xyz"), hostile, picture, pak));
    EXPECT_FALSE(FindLevelShot(paths, QStringLiteral("../../x"), hostile, picture, pak));
    // A plain word is a pak inside the game folder.
    ASSERT_TRUE(FindLevelShot(paths, QStringLiteral("xyz"), QStringLiteral("x"), picture, pak));
    EXPECT_EQ(pak, tmp.filePath(QStringLiteral("game/x.pk3")));
}

TEST_F(LevelShotSearchTest, SeveralPakFoldersAndSpecialFiles)
{
    // The engine's search order: a home folder's paks before the installation's.
    const QString home = tmp.filePath(QStringLiteral("home/baseq3"));
    ASSERT_TRUE(QDir().mkpath(home));
    paths.PakDirs = QStringList{home, paths.BaseDir};
    ASSERT_TRUE(testsupport::makeFifo(home + QStringLiteral("/fifo.pk3")));
    testsupport::FifoGuard guard({home + QStringLiteral("/fifo.pk3")});
    write(base(QStringLiteral("a.pk3")), pakOf({{"levelshots/xyz.jpg", jpegOfWidth(20)},
                                                {"levelshots/abc.jpg", jpegOfWidth(21)},
                                                {"models/players/sarge/icon_default.tga", tgaOfWidth(8)}}));
    write(home + QStringLiteral("/b.pk3"), pakOf({{"levelshots/abc.tga", tgaOfWidth(22)}}));
    write(home + QStringLiteral("/ref.pk3"), pakOf({}));
    write(tmp.filePath(QStringLiteral("home/ref.pk3")), pakOf({}));

    QImage picture;
    QString pak;
    ASSERT_TRUE(FindLevelShot(paths, QStringLiteral("xyz"), QStringLiteral("-1"), picture, pak));
    EXPECT_EQ(pak, base(QStringLiteral("a.pk3")));
    ASSERT_TRUE(FindLevelShot(paths, QStringLiteral("abc"), QStringLiteral("-1"), picture, pak));
    EXPECT_EQ(pak, home + QStringLiteral("/b.pk3"));
    EXPECT_EQ(picture.width(), 22);
    // A referenced word is looked for above each pak folder, found in a pak folder with
    // letter case ignored, listed even where no such pak exists; each pak once, letter case
    // ignored. Then the other paks of the home folder in their order; the installation's
    // a.pk3 is named already.
    QStringList expected = {home + QStringLiteral("/A.pk3"), base(QStringLiteral("a.pk3")), home + QStringLiteral("/ref.pk3"),
                            base(QStringLiteral("ref.pk3"))};
    for (const QString& name : listed(home))
        if (name != QLatin1String("ref.pk3"))
            expected << home + QLatin1Char('/') + name;
    EXPECT_EQ(LevelShotSearchList(paths, QStringLiteral("abc"), QStringLiteral("baseq3/A baseq3/ref baseq3/REF")), expected);

    EXPECT_EQ(FirstPakHolding(paths, QStringLiteral("MODELS\\Players\\Sarge\\ICON_default.TGA")), base(QStringLiteral("a.pk3")));
    EXPECT_FALSE(guard.released()) << "a FIFO named like a pak was opened";
}

TEST_F(LevelShotSearchTest, FirstPakHoldingAMember)
{
    // Filler paks in the file system's order; pak0.pk3 counts like any other pak.
    for (int i = 0; i < 4; ++i)
        write(base(QStringLiteral("f%1.pk3").arg(i)), "");
    const QStringList order = listed(paths.BaseDir);
    const std::string icon = "models/players/sarge/icon_default.tga";
    write(base(order[0]), pakOf({{"models/players/visor/icon_default.tga", tgaOfWidth(5)}}));
    write(base(order[1]), pakOf({{"Models/Players/SARGE/icon_DEFAULT.tga", tgaOfWidth(5)}}));
    write(base(order[2]), pakOf({{icon, tgaOfWidth(5)}, {"sound/player/sarge/taunt.wav", "RIFF"}}));
    write(base(order[3]), pakOf({{"sound/player/sarge/taunt.wav", "RIFF"}}));
    write(paths.Pak0File, pakOf({{"models/players/major/icon_red.tga", tgaOfWidth(5)}}));

    struct Case {
        QString member;
        QString expected;
    };
    const Case cases[] = {
        {"models\\players\\sarge\\icon_default.tga", base(order[1])},
        {"MODELS\\PLAYERS\\VISOR\\ICON_DEFAULT.TGA", base(order[0])},
        {"models\\players\\major\\icon_red.tga", paths.Pak0File},
        {"sound\\player\\sarge\\taunt.wav", base(order[2])}, // a member whose folder is not kept
        {"models\\players\\sarge\\icon_blue.tga", ""},
        {"models/players/sarge/icon_default.tga", ""}, // names use '\'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstPakHolding(paths, c.member), c.expected) << c.member.toStdString();
        EXPECT_EQ(FirstPakHolding(paths, c.member), c.expected) << "again: " << c.member.toStdString();
    }
}

TEST_F(LevelShotSearchTest, PaksChangedOnDiskAreNoticed)
{
    const QString a = base(QStringLiteral("a.pk3"));
    QImage picture;
    QString pak;
    const auto search = [&] {
        pak.clear();
        return FindLevelShot(paths, QStringLiteral("xyz"), QStringLiteral("-1"), picture, pak);
    };
    const std::string jpeg = jpegOfWidth(30);
    // Another map's shot, then the same pak rewritten in place, same size, now holding ours.
    write(a, pakOf({{"levelshots/xyq.jpg", jpeg}}));
    EXPECT_FALSE(search());
    EXPECT_TRUE(FirstPakHolding(paths, QStringLiteral("models\\players\\sarge\\icon_default.tga")).isEmpty());
    const std::string rewritten = pakOf({{"levelshots/xyz.jpg", jpeg}});
    ASSERT_EQ(qint64(rewritten.size()), QFileInfo(a).size());
    write(a, rewritten);
    EXPECT_TRUE(search());
    EXPECT_EQ(pak, a);

    // Replaced by a pak without it (a new file renamed over it).
    write(a + QStringLiteral(".new"), pakOf({{"levelshots/other.jpg", jpeg}}));
    ASSERT_EQ(::rename(QFile::encodeName(a + QStringLiteral(".new")).constData(), QFile::encodeName(a).constData()), 0);
    EXPECT_FALSE(search());

    // A new pak, and one removed.
    const QString b = base(QStringLiteral("b.pk3"));
    write(b, pakOf({{"levelshots/xyz.tga", tgaOfWidth(31)}, {"models/players/sarge/icon_default.tga", tgaOfWidth(4)}}));
    EXPECT_TRUE(search());
    EXPECT_EQ(pak, b);
    EXPECT_EQ(picture.width(), 31);
    EXPECT_EQ(FirstPakHolding(paths, QStringLiteral("models\\players\\sarge\\icon_default.tga")), b);
    ASSERT_TRUE(QFile::remove(b));
    EXPECT_FALSE(search());
    EXPECT_TRUE(FirstPakHolding(paths, QStringLiteral("models\\players\\sarge\\icon_default.tga")).isEmpty());

    // A pak that turns corrupt, and back.
    write(a, pakOf({{"levelshots/xyz.jpg", jpeg}}));
    EXPECT_TRUE(search());
    write(a, std::string(4000, 'Z'));
    EXPECT_FALSE(search());
    write(a, pakOf({{"levelshots/xyz.jpg", jpeg}}));
    EXPECT_TRUE(search());
}

TEST_F(LevelShotSearchTest, APakChangedAfterItsFirstReadingIsNoticedLater)
{
    // A pak read for the first time is stamped at the next search: a change between the two
    // must not be taken for the state that was read, however long ago it happened.
    const QString a = base(QStringLiteral("a.pk3"));
    const std::string jpeg = jpegOfWidth(40);
    const std::string without = pakOf({{"levelshots/xyq.jpg", jpeg}});
    const std::string with = pakOf({{"levelshots/xyz.jpg", jpeg}});
    ASSERT_EQ(without.size(), with.size());
    QImage picture;
    QString pak;
    const auto search = [&] { return FindLevelShot(paths, QStringLiteral("xyz"), QStringLiteral("-1"), picture, pak); };
    const auto age = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };

    write(a, without);
    age();
    EXPECT_FALSE(search()); // first reading
    write(a, with);         // changed in place, same size
    age();
    EXPECT_TRUE(search());
    age();
    EXPECT_TRUE(search()); // stamped now
    write(a, without);
    EXPECT_FALSE(search());

    // Unchanged since before its first reading: kept, and a change after that is noticed.
    ForgetPakDirectories();
    age();
    EXPECT_FALSE(search());
    EXPECT_FALSE(search());
    write(a, with);
    EXPECT_TRUE(search());
}

TEST(FileStamp, AStampTooFreshToShowALaterChangeIsNotTrusted)
{
    // A file written again within the time step its file system keeps can keep its stamp.
    const std::int64_t now = 1700000000'000000000 + 500'000000;
    struct Case {
        std::int64_t modified, changed;
        bool settled;
    };
    const Case cases[] = {
        {now - 2'000000000, now - 2'000000000 + 1, true},  // fine times, two seconds old
        {now - 150'000000, now - 150'000000, true},        // fine times, 150 ms old
        {now - 150'000000, now - 20'000000, false},        // its status changed 20 ms ago
        {now + 9'000000000, now - 2'000000000 + 1, true},  // a modification time set ahead by a tool
        {now + 5'000000000, now + 5'000000000, false},     // times ahead of the clock
        {1700000000'000000000 - 4'000000000, 1700000000'000000000 - 4'000000000, true}, // whole seconds, 4.5 s old
        {1700000000'000000000 - 2'000000000, 1700000000'000000000 - 2'000000000, false}, // whole seconds, 2.5 s old
    };
    for (const Case& c : cases) {
        platform::FileStamp stamp;
        stamp.modifiedNs = c.modified;
        stamp.changedNs = c.changed;
        EXPECT_EQ(platform::stampIsSettled(stamp, now), c.settled) << c.modified << " " << c.changed;
    }
}

} // namespace
