#include "catalogue/Utils.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/ModernDemo.h"
#include "pak/Wildcard.h"

#include "game/GameInterface.h"
#include "platform/BusyCount.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DemoHeaderRecord DemoHeader;

namespace {

const QString MemoryErrorText = QStringLiteral("DEBUG:  Memory Allocation Error in proc GetFromDemo");
const QString ParsingErrorText = QStringLiteral("DEBUG: Demo Parsing Error in proc GetFromDemo");

// The strings of a byte buffer: one starts at offset 0 and after every NUL, and runs to
// the next NUL or the end of the data.
class ByteStrings {
public:
    explicit ByteStrings(QByteArrayView data) : m_data(data) {}

    qsizetype size() const { return m_data.size(); }
    bool has(qsizetype i) const { return i >= 0 && i < m_data.size(); }
    // The byte at i, or -1 past the end (so every comparison there fails).
    int at(qsizetype i) const { return has(i) ? static_cast<unsigned char>(m_data[i]) : -1; }

    // Offset of the NUL that ends the string at start, or the data length.
    qsizetype end(qsizetype start) const
    {
        if (start >= m_data.size())
            return m_data.size();
        const void* nul = std::memchr(m_data.data() + start, 0, static_cast<size_t>(m_data.size() - start));
        return nul ? static_cast<const char*>(nul) - m_data.data() : m_data.size();
    }
    // Offset of the next string after the one at start.
    qsizetype next(qsizetype start) const { return end(start) + 1; }

    QByteArrayView view(qsizetype start) const
    {
        if (start >= m_data.size())
            return {};
        return m_data.sliced(start, end(start) - start);
    }
    QString text(qsizetype start) const { return QString::fromLatin1(view(start)); }

private:
    QByteArrayView m_data;
};

bool isScanStartByte(int b)
{
    return b == 0x02 || b == 0x03 || b == '\\' || b == 'c' || b == 'p' || b == 's';
}

const QByteArrayView GamenameKey("\\gamename");
const QByteArrayView EndOfMatch(game::record::MatchEnded);
const QByteArrayView ScoresWord(game::record::Scores);

// A score table's text: the string from its eighth byte on.
QString scoreText(QByteArrayView s)
{
    return s.size() > 7 ? QString::fromLatin1(s.sliced(7)) : QString();
}

bool isDecimal(const QString& s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

int toDecimal(const QString& s)
{
    if (!isDecimal(s))
        throw ConversionError(s);
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok)
        throw ConversionError(s);
    return v;
}

} // namespace

// ---- Reporter ----------------------------------------------------------------------------

namespace catalogue {
namespace {
Reporter& currentReporter()
{
    static Reporter reporter;
    return reporter;
}
} // namespace

Reporter setReporter(Reporter reporter)
{
    Reporter previous = std::move(currentReporter());
    currentReporter() = std::move(reporter);
    return previous;
}

void report(const QString& text)
{
    if (currentReporter()) {
        currentReporter()(text);
        return;
    }
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace catalogue

void ReportReadFailure(const QString& text)
{
    catalogue::report(text);
    BusyCount = 0;
}

// ---- Scans -------------------------------------------------------------------------------

void ScanDemoBytes(QByteArrayView data, DemoHeaderRecord& header)
{
    const ByteStrings s(data);
    bool serverFound = false, musicFound = false, titleFound = false;
    qsizetype serverAt = -1, systemAt = -1;
    qsizetype c = 0;
    while (c < s.size()) {
        const int b = s.at(c);
        if (b == 0) {
            ++c;
            continue;
        }
        if (!isScanStartByte(b) || s.at(c + 1) <= 0) {
            c = s.next(c);
            continue;
        }
        const QByteArrayView str = s.view(c);
        if (str == EndOfMatch) {
            // The match has ended: only the next score table is taken, then the scan stops.
            for (qsizetype p = s.next(c); p < s.size(); p = s.next(p)) {
                const QByteArrayView t = s.view(p);
                if (t.startsWith(ScoresWord)) {
                    header.Scores.append(scoreText(t));
                    break;
                }
            }
            break;
        }
        if (b == 'c') {
            c = s.next(c);
        } else if (str.size() == 2 && b == 0x03 && s.at(c + 1) == 0x01 && s.at(c + 3) == '\\') {
            systemAt = c + 3; // the last system information record wins
            c = s.next(c + 3);
        } else if (str.size() == 2 && b == 0x03 && s.at(c + 1) == 0x02 && !musicFound) {
            header.MapMusic = s.text(c + 3);
            musicFound = true;
            c = s.next(c + 3);
        } else if (str.size() == 2 && b == 0x03 && s.at(c + 1) == 0x03 && !titleFound) {
            header.MapTitle = s.text(c + 3);
            titleFound = true;
            c = s.next(c + 3);
        } else if (str.size() > 10) {
            if (!serverFound && str.contains(GamenameKey)) {
                serverAt = c;
                serverFound = true;
            } else if (s.at(c + 2) == 0x02 && s.at(c + 3) == 'n' && s.at(c + 4) == '\\') {
                header.Players.append(s.text(c + 5));
            } else if (str.startsWith(ScoresWord)) {
                header.Scores.append(scoreText(str));
            }
            c = s.next(c);
        } else {
            c = s.next(c);
        }
    }
    QString info;
    if (serverAt >= 0)
        info = s.text(serverAt);
    if (systemAt >= 0)
        info += s.text(systemAt);
    info += QLatin1Char('\\');
    header.Info = info;
}

void ScanDemoOfName(QByteArrayView data, const QString& name, DemoHeaderRecord& header)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const int protocol = demoformat::ProtocolOfName(QStringView(name).mid(slash + 1));
    if (!protocol) {
        ScanDemoBytes(data, header);
        return;
    }
    if (!modern::ScanDemo(data, protocol, header, nullptr))
        header.Info = QStringLiteral("\\"); // as a scan that finds nothing gives
}

QByteArrayView FindQuickInfo(QByteArrayView data)
{
    const ByteStrings s(data);
    for (qsizetype c = 0; c < s.size(); c = s.next(c)) {
        const QByteArrayView str = s.view(c);
        if (str.size() > 20 && str.contains(GamenameKey))
            return str;
    }
    return QByteArrayView();
}

QString QuickInfoFromBytes(QByteArrayView data)
{
    const QByteArrayView found = FindQuickInfo(data);
    return found.isNull() ? QString() : QString::fromLatin1(found) + QLatin1Char('\\');
}

// ---- Disk reads --------------------------------------------------------------------------

void GetFromDemo(const QString& path)
{
    // By the exact bytes of the name; only a regular file is read (opening a FIFO would
    // wait for a writer), and never more than its size when opened.
    platform::FileFacts facts;
    const int fd = platform::openRegularFile(path, &facts);
    if (fd < 0) {
        ReportReadFailure(ParsingErrorText);
        return;
    }
    const qint64 size = facts.size;
    std::unique_ptr<char[]> buffer;
    if (size > 0)
        buffer.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
    const qint64 got = buffer ? platform::readUpTo(fd, buffer.get(), size) : 0;
    ::close(fd);
    if (size == 0)
        return;
    if (!buffer) {
        ReportReadFailure(MemoryErrorText);
        return;
    }
    if (got < 0) {
        ReportReadFailure(ParsingErrorText);
        return;
    }
    DemoHeader.FileDate = FormatDemoDate(DemoFileTime(path));
    DemoHeader.FileSize = FormatDemoSize(size);
    try {
        ScanDemoOfName(QByteArrayView(buffer.get(), got), path, DemoHeader);
    } catch (const std::exception&) {
        ReportReadFailure(ParsingErrorText);
    }
}

qsizetype ReadDemoHead(qint64 size, const QString& path, char* buffer)
{
    if (size <= 0)
        return 0;
    // One look, one open, one read of at most 1000 bytes (and never past the file's
    // size), one close; only a regular file is opened.
    platform::FileFacts facts;
    const int fd = platform::openRegularFile(path, &facts);
    if (fd < 0)
        return 0;
    const std::int64_t got = platform::readUpTo(fd, buffer, std::min<std::int64_t>(QuickReadBytes, facts.size));
    ::close(fd);
    return got > 0 ? static_cast<qsizetype>(got) : 0;
}

QString QuickInfoFromDemo(qint64 size, const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (const int protocol = demoformat::ProtocolOfName(QStringView(path).mid(slash + 1))) {
        // A later format: its game state, read as the catalogue build reads it.
        if (size <= 0)
            return QString();
        platform::FileFacts facts;
        const int fd = platform::openRegularFile(path, &facts);
        if (fd < 0)
            return QString();
        std::unique_ptr<char[]> head(new char[LaterQuickReadBytes]);
        const std::int64_t got = platform::readUpTo(fd, head.get(), std::min<std::int64_t>(LaterQuickReadBytes, facts.size));
        ::close(fd);
        return got > 0 ? QString::fromLatin1(LaterQuickInfo(QByteArrayView(head.get(), got), protocol)) : QString();
    }
    char buffer[QuickReadBytes];
    return QuickInfoFromBytes(QByteArrayView(buffer, ReadDemoHead(size, path, buffer)));
}

// ---- Formats -----------------------------------------------------------------------------

QString LongTimeFormat()
{
    // A listing's time carries no zone name: the locale's long format, its 't' fields left
    // out (quoted text stays as it is).
    static const QString format = [] {
        QString out;
        bool quoted = false;
        for (const QChar c : QLocale::system().timeFormat(QLocale::LongFormat)) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (quoted || c != QLatin1Char('t'))
                out += c;
        }
        return out.trimmed();
    }();
    return format;
}

QString FormatDemoDate(const QDateTime& localTime)
{
    // A catalogue build formats one date per demo; the locale's formatting looks up the
    // time zone each time, so the texts of dates and times already seen are kept.
    thread_local QHash<qint64, QString> dateTexts; // per thread, as every cache of the build
    thread_local QHash<int, QString> timeTexts;
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    auto dateText = dateTexts.constFind(date.toJulianDay());
    if (dateText == dateTexts.cend())
        dateText = dateTexts.insert(date.toJulianDay(), QLocale::system().toString(date, QLocale::ShortFormat));
    if (time == QTime(0, 0))
        return *dateText;
    auto timeText = timeTexts.constFind(time.msecsSinceStartOfDay());
    if (timeText == timeTexts.cend())
        timeText = timeTexts.insert(time.msecsSinceStartOfDay(), QLocale::system().toString(time, LongTimeFormat()));
    return *dateText + QLatin1Char(' ') + *timeText;
}

QString FormatDemoSize(qint64 size)
{
    constexpr qint64 MB = 1048576;
    if (size >= MB) {
        QLocale locale = QLocale::system();
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return locale.toString(static_cast<double>(size) / MB, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(size / 1024) + QStringLiteral(" KB");
}

QDateTime DemoFileTime(const QString& path)
{
    const QDateTime modified = platform::lastWriteTime(path);
    if (!modified.isValid())
        return QDateTime();
    return platform::dosListingTime(modified.toSecsSinceEpoch()).toLocalTime();
}

// ---- Lookups -----------------------------------------------------------------------------

QString GetDemoInfoValue(const QString& key)
{
    return GetInfoValue(key, DemoHeader.Info);
}

QString GetInfoValue(const QString& key, const QString& info)
{
    return InfoValueOf(QString(key + QLatin1Char('\\')), info);
}

QString InfoValueOf(QStringView keyWithBackslash, QStringView info)
{
    const qsizetype at = info.indexOf(keyWithBackslash);
    if (at < 0)
        return QStringLiteral("-1");
    const qsizetype start = at + keyWithBackslash.size();
    const qsizetype stop = info.indexOf(QLatin1Char('\\'), start);
    if (stop < 0)
        return QString();
    return info.mid(start, stop - start).toString();
}

QString GetPlayerValue(const QString& text, const QString& key)
{
    const qsizetype at = text.indexOf(key + QLatin1Char('\\'));
    if (at < 0)
        return QStringLiteral("-1");
    const qsizetype start = at + key.size() + 1;
    const qsizetype stop = text.indexOf(QLatin1Char('\\'), start);
    return stop < 0 ? text.mid(start) : text.mid(start, stop - start);
}

namespace {

// Where word n of a score table starts: after its (n-1)-th blank (blankEnds[n - 2], the
// positions after each blank), at the last character when the text has fewer blanks, at
// 0 for n < 2. The word is at most three characters up to the next blank.
int scoreWordAt(const QString& scores, const QList<qsizetype>& blankEnds, int n)
{
    qsizetype pos = 0;
    if (n > 1)
        pos = n - 2 < blankEnds.size() ? blankEnds[n - 2] : scores.size() - 1;
    QString word;
    for (qsizetype i = qMax<qsizetype>(pos, 0); i < scores.size() && scores[i] != QLatin1Char(' ') && word.size() < 3; ++i)
        word += scores[i];
    return toDecimal(word);
}

QList<qsizetype> blankEndsOf(const QString& scores)
{
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < scores.size(); ++i)
        if (scores[i] == QLatin1Char(' '))
            ends.append(i + 1);
    return ends;
}

} // namespace

int GetScoreWord(const QString& scores, int n)
{
    return scoreWordAt(scores, blankEndsOf(scores), n);
}

int GetPlayerScore(int x)
{
    if (DemoHeader.Scores.isEmpty())
        return -9999;
    const QString& table = DemoHeader.Scores.last();
    // The blanks are found once: a table is looked at once per player record.
    const QList<qsizetype> blankEnds = blankEndsOf(table);
    const qsizetype groups = qMin<qsizetype>(DemoHeader.Players.size(), (INT_MAX - 5) / 6);
    for (qsizetype k = 0; k <= groups; ++k) {
        const int group = static_cast<int>(6 * k);
        if (scoreWordAt(table, blankEnds, group + 4) == x)
            return scoreWordAt(table, blankEnds, group + 5);
    }
    return -9999;
}

bool MatchWildcard(const QString& text, const QString& pattern)
{
    return pak::matchWildcard(text, pattern);
}

// ---- Time conversions --------------------------------------------------------------------

QString SecondsToTime(std::uint32_t seconds)
{
    // Written by hand: called once per catalogue row.
    char text[16];
    char* end = text + sizeof text;
    char* p = end;
    const auto put2 = [&p](std::uint32_t v) {
        *--p = static_cast<char>('0' + v % 10);
        *--p = static_cast<char>('0' + v / 10);
    };
    put2(seconds % 60);
    *--p = ':';
    put2((seconds % 3600) / 60);
    *--p = ':';
    std::uint32_t hours = seconds / 3600;
    if (hours < 10) {
        put2(hours);
    } else {
        while (hours > 0) {
            *--p = static_cast<char>('0' + hours % 10);
            hours /= 10;
        }
    }
    return QString::fromLatin1(p, end - p);
}

int TimeToSeconds(const QString& time)
{
    return toDecimal(time.mid(0, 2)) * 3600 + toDecimal(time.mid(3, 2)) * 60 + toDecimal(time.mid(6, 2));
}

std::int64_t RowLengthSeconds(const DemoEntry& row)
{
    if (row.DurationMs >= 0)
        return row.DurationMs / 1000;
    try {
        return TimeToSeconds(row.column(ColLength));
    } catch (const ConversionError&) {
        return -1;
    }
}

QString RowLengthText(const DemoEntry& row)
{
    if (row.DurationMs >= 0)
        return SecondsToTime(std::uint32_t(std::min<std::int64_t>(row.DurationMs / 1000, 0xFFFFFFFF)));
    return row.column(ColLength);
}

// ---- Display texts -----------------------------------------------------------------------

QString YesNoText(const QString& value)
{
    if (value == QLatin1String("0"))
        return QStringLiteral("NO");
    if (value == QLatin1String("1"))
        return QStringLiteral("YES");
    return QStringLiteral("N/A");
}

QString LimitText(const QString& value)
{
    if (value == QLatin1String("-1"))
        return QStringLiteral("N/A");
    if (value == QLatin1String("0"))
        return QStringLiteral("N/S");
    return value;
}

QString GameTypeText(const QString& value)
{
    static const char* const names[] = {"Free for All", "Tournament", "Singleplayer", "Team Deathmatch",
                                        "Capture the Flag"};
    for (int i = 0; i < 5; ++i)
        if (value == QString::number(i))
            return QString::fromLatin1(names[i]);
    return QStringLiteral("N/A");
}

QString PlayerFileName(const QString& name)
{
    // Names come from demos: a name that could leave the description directory is
    // neutralised, every other name stays as it is.
    QString safe = name;
    for (QChar& ch : safe)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20)
            ch = QLatin1Char('_');
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.fill(QLatin1Char('_'));
    return safe;
}
