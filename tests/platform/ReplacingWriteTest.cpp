// The replacing writer (platform::writeFileReplacing) against everything that can stand at
// its target: it replaces only a regular file, writes through symbolic links, refuses the
// rest untouched, and leaves no temporary file behind whatever happens.
#include "platform/NativeNames.h"

#include "support/RawNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using testsupport::contentRaw;
using testsupport::writeRaw;

class ReplacingWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(raw("there").constData(), 0755), 0);
        ASSERT_EQ(::mkdir(raw("here").constData(), 0755), 0);
    }
    QByteArray raw(const QByteArray& relative) const { return tmp.raw(relative); }
    QString path(const QByteArray& relative) const { return platform::decodeName(raw(relative)); }
    struct stat look(const QByteArray& relative) const
    {
        struct stat st {};
        if (::lstat(raw(relative).constData(), &st) != 0)
            st.st_mode = 0;
        return st;
    }
    QByteArray linkTarget(const QByteArray& relative) const
    {
        char buffer[4096];
        const ssize_t n = ::readlink(raw(relative).constData(), buffer, sizeof buffer);
        return n < 0 ? QByteArray() : QByteArray(buffer, n);
    }
    // The names in a folder below the temporary one, "." and ".." left out.
    QStringList names(const QByteArray& folder) const
    {
        QStringList list;
        if (DIR* d = ::opendir(raw(folder).constData())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    list << QString::fromLocal8Bit(e->d_name);
            ::closedir(d);
        }
        list.sort();
        return list;
    }
    testsupport::RawTempDir tmp;
};

// What must never be replaced, at the target or at the end of its links: each is refused
// with a message naming its kind, stays what it was, and no temporary file is left.
TEST_F(ReplacingWrite, RefusesWhatIsNotARegularFileAndLeavesItUntouched)
{
    struct Case {
        QByteArray name;
        std::function<bool(const QByteArray& at)> make; // false: cannot be made here (skipped)
        mode_t kind;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"fifo.cfg", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644) == 0; }, S_IFIFO, "a FIFO"},
        {"null.cfg", [](const QByteArray& at) { return ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         S_IFCHR, "a character device"},
        {"folder.cfg",
         [](const QByteArray& at) { return ::mkdir(at.constData(), 0755) == 0 && writeRaw(at + "/inside", "kept"); },
         S_IFDIR, "a directory"},
        {"socket.cfg",
         [](const QByteArray& at) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (s < 0 || at.size() >= qsizetype(sizeof address.sun_path))
                 return false;
             std::memcpy(address.sun_path, at.constData(), std::size_t(at.size()));
             const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         },
         S_IFSOCK, "a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        if (!c.make(raw("there/" + c.name))) {
            if (c.kind == S_IFCHR && errno == EPERM)
                continue; // only root makes device nodes
            FAIL() << "cannot make " << c.name.constData() << ": " << std::strerror(errno);
        }
        const struct stat before = look("there/" + c.name);
        // At the path itself, and at the end of a link that leads there.
        ASSERT_EQ(::symlink(("../there/" + c.name).constData(), raw("here/" + c.name).constData()), 0);
        for (const QByteArray& at : {"there/" + c.name, "here/" + c.name}) {
            QString error;
            bool refused = false;
            EXPECT_FALSE(platform::writeFileReplacing(path(at), "new\r\n", error, &refused)) << at.constData();
            EXPECT_TRUE(refused);
            EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("not a regular file")) || c.kind == S_IFDIR) << error.toStdString();
            const struct stat after = look("there/" + c.name);
            EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            EXPECT_TRUE(S_ISLNK(look("here/" + c.name).st_mode));
        }
        if (c.kind == S_IFDIR) {
            EXPECT_EQ(contentRaw(raw("there/folder.cfg/inside")), "kept");
        }
    }
    EXPECT_FALSE(names("there").join(' ').contains(QLatin1String(".rc-")));
    EXPECT_FALSE(names("here").join(' ').contains(QLatin1String(".rc-")));
}

// A symbolic link is written through, as editors do: the file it leads to (across folders,
// relative or absolute, through a chain of links, or not there yet) gets the new content in
// its own folder and keeps its permissions; every link stays as it was.
TEST_F(ReplacingWrite, WritesThroughSymbolicLinksAndKeepsThem)
{
    struct Case {
        const char* link;
        QByteArray target;   // what the link holds
        QByteArray lands;    // the file that gets the content, below the temporary folder
        bool existed;
    };
    ASSERT_TRUE(writeRaw(raw("there/list.cfg"), "old\r\n"));
    ASSERT_EQ(::chmod(raw("there/list.cfg").constData(), 0604), 0);
    ASSERT_TRUE(writeRaw(raw("there/chained.cfg"), "old\r\n"));
    ASSERT_EQ(::symlink("chained.cfg", raw("there/middle.cfg").constData()), 0);
    const std::vector<Case> cases = {
        {"relative.cfg", "../there/list.cfg", "there/list.cfg", true},
        {"absolute.cfg", raw("there/list.cfg"), "there/list.cfg", true},
        {"chain.cfg", "../there/middle.cfg", "there/chained.cfg", true},
        {"dangling.cfg", "../there/new.cfg", "there/new.cfg", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QByteArray link = QByteArray("here/") + c.link;
        ASSERT_EQ(::symlink(c.target.constData(), raw(link).constData()), 0);
        const QByteArray content = "round " + QByteArray::number(++round) + "\r\n";
        QString error;
        bool refused = true;
        ASSERT_TRUE(platform::writeFileReplacing(path(link), content, error, &refused)) << error.toStdString();
        EXPECT_FALSE(refused);
        EXPECT_TRUE(S_ISLNK(look(link).st_mode));
        EXPECT_EQ(linkTarget(link), c.target);
        EXPECT_TRUE(S_ISREG(look(c.lands).st_mode));
        EXPECT_EQ(contentRaw(raw(c.lands)), content);
        if (c.existed && c.lands == "there/list.cfg") {
            EXPECT_EQ(look(c.lands).st_mode & 07777, 0604u);
        }
    }
    EXPECT_TRUE(S_ISLNK(look("there/middle.cfg").st_mode));
    EXPECT_EQ(names("here"), QStringList({"absolute.cfg", "chain.cfg", "dangling.cfg", "relative.cfg"}));
    EXPECT_EQ(names("there"), QStringList({"chained.cfg", "list.cfg", "middle.cfg", "new.cfg"}));

    // A loop of links ends nowhere: refused by the system's rule, the links kept.
    ASSERT_EQ(::symlink("loop-b.cfg", raw("here/loop-a.cfg").constData()), 0);
    ASSERT_EQ(::symlink("loop-a.cfg", raw("here/loop-b.cfg").constData()), 0);
    QString error;
    EXPECT_FALSE(platform::writeFileReplacing(path("here/loop-a.cfg"), "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(linkTarget("here/loop-a.cfg"), "loop-b.cfg");
    EXPECT_EQ(names("here").size(), 6);
}

// Names up to the system's limit of 255 bytes are written and replaced; a write that fails
// half-way (here: the file-size limit) leaves the old content and no temporary file.
TEST_F(ReplacingWrite, LongNamesAndFailuresLeaveNoTemporaryFile)
{
    for (int length : {249, 254, 255}) {
        SCOPED_TRACE(length);
        const QByteArray name = "here/" + QByteArray(length - 5, 'n') + ".desc";
        QString error;
        ASSERT_TRUE(platform::writeFileReplacing(path(name), "first\r\n", error)) << error.toStdString();
        ASSERT_TRUE(platform::writeFileReplacing(path(name), "second\r\n", error)) << error.toStdString();
        EXPECT_EQ(contentRaw(raw(name)), "second\r\n");
    }
    EXPECT_EQ(names("here").size(), 3);

    ASSERT_TRUE(writeRaw(raw("here/kept.cfg"), "old\r\n"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    bool refused = true;
    const bool written = platform::writeFileReplacing(path("here/kept.cfg"), "longer than four bytes\r\n", error, &refused);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(refused) << "a failure, not a refusal";
    EXPECT_TRUE(error.startsWith(QLatin1String("Cannot write file: "))) << error.toStdString();
    EXPECT_EQ(contentRaw(raw("here/kept.cfg")), "old\r\n");
    EXPECT_EQ(names("here").size(), 4) << names("here").join(' ').toStdString();
}

} // namespace
