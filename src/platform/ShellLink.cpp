/*
 * Builds freedesktop launcher files and does small jobs on paths: telling what stands there,
 * making links and making folders. The functions share no state. Launcher text passes through two
 * layers of escaping, first execArgument for each word of the command, then keyFileValue for the
 * finished value, and the order matters because a reader undoes them the other way round. The path
 * functions hand the system the bytes encodeName gives, and report failure through their results.
 */
#include "platform/ShellLink.h"

#include "platform/NativeNames.h"
#include "platform/SHFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A value of the key file: backslash and the characters that would break the line are
// written as the escapes the format reads back (\\, \n, \t, \r).
QString keyFileValue(const QString& text)
{
    QString value;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': value += QLatin1String("\\\\"); break;
        case '\n': value += QLatin1String("\\n"); break;
        case '\t': value += QLatin1String("\\t"); break;
        case '\r': value += QLatin1String("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

// One argument of an Exec line: quoted when it holds a reserved character, with '"', '`',
// '$' and '\' escaped inside the quotes; '%' doubled, as field codes start with it.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs the quotes too: written bare it would vanish from the command, while
    // "" keeps its place.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        if (reserved.contains(c))
            quote = true;
    QString word;
    for (QChar c : argument) {
        if (c == QLatin1Char('%'))
            word += QLatin1String("%%");
        else if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                           c == QLatin1Char('\\')))
            word += QLatin1Char('\\') + QString(c);
        else
            word += c;
    }
    return quote ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}

} // namespace

void GetDesktopFolder(QString& path)
{
    // Resolved into a local because GetFolderPath writes to its argument even when it returns
    // false; the caller's path must stay as it was then.
    QString desktop;
    if (!GetFolderPath(CSIDL_DESKTOPDIRECTORY, desktop) || desktop.isEmpty())
        return;
    if (!desktop.endsWith(QLatin1Char('/')))
        desktop += QLatin1Char('/');
    path = desktop;
}

bool CreateShellLink(const QString& target, const QString& arguments, const QString& workingDir,
                     const QString& description, const QString& linkFile)
{
    if (target.isEmpty() || linkFile.isEmpty())
        return false;
    // The target is one word whatever it holds, but arguments is a command line: -w "my dir"
    // splits into -w and my dir, and the second is quoted again for the Exec line.
    QStringList exec{execArgument(target)};
    for (const QString& argument : QProcess::splitCommand(arguments))
        exec << execArgument(argument);
    QString name = QFileInfo(linkFile).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);

    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=") + keyFileValue(name) + QLatin1Char('\n');
    // The backslashes added by execArgument are doubled here: the argument a$b becomes "a\$b" as a
    // word and "a\\$b" in the file.
    text += QStringLiteral("Exec=") + keyFileValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    if (!workingDir.isEmpty())
        text += QStringLiteral("Path=") + keyFileValue(workingDir) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + keyFileValue(description) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");

    // The text goes to a temporary file that takes the launcher's name only at commit(), so a
    // failed write leaves an earlier launcher whole.
    QSaveFile file(linkFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return QFile::setPermissions(linkFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther);
}

namespace platform {

EntryKind entryKind(const QString& path, QString* linkTarget)
{
    const QByteArray encoded = encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) {
        if (linkTarget) {
            // readlink adds no terminating zero, so the target's length comes from n alone. A
            // failed read gives an empty target, yet the entry still counts as a link.
            QByteArray buffer(PATH_MAX, Qt::Uninitialized);
            const ssize_t n = ::readlink(encoded.constData(), buffer.data(), static_cast<std::size_t>(buffer.size()));
            *linkTarget = n > 0 ? decodeName(QByteArrayView(buffer.constData(), n)) : QString();
        }
        return EntryKind::SymbolicLink;
    }
    if (S_ISREG(st.st_mode))
        return EntryKind::RegularFile;
    return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

bool makeSymbolicLink(const QString& target, const QString& linkPath)
{
    return ::symlink(encodeName(target).constData(), encodeName(linkPath).constData()) == 0;
}

bool makeDirectories(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (isDirectory(path))
        return true;
    // The parents are made first: /a/b/c asks for /a/b, which asks for /a, where the slash at 0
    // ends the recursion. A relative name without a slash ends it as well.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeDirectories(path.left(slash)))
        return false;
    // mkdir also fails when another process has just made the folder, or when path ends in '/' and
    // the recursion made it; the second look turns both into success.
    return ::mkdir(encodeName(path).constData(), 0777) == 0 || isDirectory(path);
}

} // namespace platform
