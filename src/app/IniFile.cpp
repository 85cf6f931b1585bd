#include "app/IniFile.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;     // section or key name, trimmed
    QByteArray value; // a key's value, trimmed
};

// Lines starting with ';' or '#' are comments; a section line needs its closing bracket;
// a key line needs a non-empty name before its '='.
ParsedLine parseLine(const QByteArray& line)
{
    ParsedLine parsed;
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
        return parsed;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = QString::fromUtf8(text.mid(1, close - 1)).trimmed();
        }
        return parsed;
    }
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0)
        return parsed;
    parsed.name = QString::fromUtf8(text.left(equals)).trimmed();
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.value = text.mid(equals + 1).trimmed();
    return parsed;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Value of the digits in base 10 or 16, at most limit; false for no digits, a foreign
// character or a value above limit.
bool parseDigits(QStringView digits, int base, quint64 limit, quint64& value)
{
    if (digits.isEmpty())
        return false;
    value = 0;
    for (const QChar c : digits) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    return true;
}

QByteArray keyLine(const QString& key, const QString& value)
{
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return key.toUtf8() + '=' + flat.toUtf8();
}

} // namespace

IniFileWriteError::IniFileWriteError(const QString& fileName)
    : std::runtime_error(("Unable to write to " + QDir::toNativeSeparators(fileName)).toStdString())
    , m_fileName(fileName)
{
}

IniFile::IniFile(const QString& fileName)
    : m_fileName(fileName)
{
    // Only a regular file is read, never past its size: a FIFO or a device named like the
    // settings file reads as a missing one.
    QByteArray data;
    QString error;
    if (!platform::readRegularFile(fileName, data, error))
        return;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (data.isEmpty())
        return;
    // CR LF, LF and a lone CR each end a line, as the writer treats them: a value that
    // holds none of them reads back as it was written.
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        m_lines.append(data.mid(start, i - start));
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        m_lines.append(data.mid(start));
}

IniFile::Position IniFile::find(const QString& section, const QString& key) const
{
    Position pos;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ParsedLine line = parseLine(m_lines.at(i));
        if (line.kind == LineKind::Section) {
            if (pos.section >= 0)
                break; // the end of the section: only its first occurrence counts
            if (sameName(line.name, section)) {
                pos.section = i;
                pos.insertAt = i + 1;
            }
        } else if (line.kind == LineKind::Key && pos.section >= 0) {
            pos.insertAt = i + 1;
            if (!key.isEmpty() && sameName(line.name, key)) {
                pos.key = i;
                break;
            }
        }
    }
    return pos;
}

bool IniFile::SectionExists(const QString& section) const
{
    return find(section, QString()).section >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return find(section, key).key >= 0;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Position pos = find(section, key);
    if (pos.key < 0)
        return defaultValue;
    QString value = QString::fromUtf8(parseLine(m_lines.at(pos.key)).value).trimmed();
    if (value.size() > MaxValueLength) {
        // The cut neither splits a surrogate pair nor leaves a blank at the end, so the
        // value written back reads the same.
        const qsizetype cut = value.at(MaxValueLength - 1).isHighSurrogate() ? MaxValueLength - 1 : MaxValueLength;
        value = value.left(cut).trimmed();
    }
    return value;
}

bool IniFile::parseInteger(const QString& text, int& value)
{
    QStringView rest = QStringView(text).trimmed();
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    quint64 magnitude = 0;
    if (rest.startsWith(u'$') || rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        // Hexadecimal covers 32 bits: $FFFFFFFF is -1.
        if (!parseDigits(rest.mid(rest.front() == u'$' ? 1 : 2), 16, 0xFFFFFFFFull, magnitude))
            return false;
        const auto bits = static_cast<qint32>(static_cast<quint32>(magnitude));
        value = negative ? static_cast<int>(0u - static_cast<quint32>(bits)) : bits;
        return true;
    }
    const quint64 limit = quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    if (!parseDigits(rest, 10, limit, magnitude))
        return false;
    value = negative ? static_cast<int>(-static_cast<qint64>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    return parseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const Position pos = find(section, key);
    const QByteArray line = keyLine(key, value);
    if (pos.key >= 0) {
        m_lines[pos.key] = line;
    } else if (pos.section >= 0) {
        m_lines.insert(pos.insertAt, line);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + section.toUtf8() + ']');
        m_lines.append(line);
    }
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    for (const QByteArray& line : m_lines)
        bytes += line + "\r\n";
    return bytes;
}

void IniFile::UpdateFile() const
{
    QSaveFile file(m_fileName);
    if (m_fileName.isEmpty() || !file.open(QIODevice::WriteOnly))
        throw IniFileWriteError(m_fileName);
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw IniFileWriteError(m_fileName);
    }
    if (!file.commit())
        throw IniFileWriteError(m_fileName);
}
