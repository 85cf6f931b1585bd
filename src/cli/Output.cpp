// The text forms of reelcaster-cli's output: TSV fields and JSON strings.
#include "cli/CliCommand.h"
#include "platform/NativeNames.h"

namespace cli {
namespace {

// UTF-16 writes a code point above U+FFFF as a high half followed by a low half. The two ranges do
// not overlap, so visit can tell from one unit which half it is looking at.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Visits text: plain characters (a surrogate pair as its two halves) go to `plain`, the
// escape of one undecodable name byte to `byte`, any other lone surrogate to `plain` as
// U+FFFD (it cannot be written in UTF-8).
template <typename Plain, typename Byte>
void visit(const QString& text, Plain plain, Byte byte)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Whole pairs are tested first and both halves consumed here, so the low half of a real
        // character is not offered to the escaped-byte test below.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1].unicode())) {
            plain(text[i]);
            plain(text[++i]);
        } else if (platform::isEscapedByte(c, i > 0 ? text[i - 1].unicode() : 0)) {
            // The escape carries the byte as its offset from 0xDC00: the unit 0xDCE9 gives the
            // byte 0xE9.
            byte(static_cast<unsigned>(c - 0xDC00));
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            plain(QChar(QChar::ReplacementCharacter));
        } else {
            plain(text[i]);
        }
    }
}

} // namespace

bool formatOption(const QHash<QString, QString>& options, Format& format)
{
    // A missing option means tsv. For any other word than the two, the message is already out when
    // false comes back and format is untouched, so the caller has only to return its exit code.
    const QString value = options.value(QStringLiteral("format"), QStringLiteral("tsv"));
    if (value == QLatin1String("tsv"))
        format = Format::Tsv;
    else if (value == QLatin1String("json"))
        format = Format::Json;
    else {
        fail(QStringLiteral("--format takes tsv or json, not %1").arg(value));
        return false;
    }
    return true;
}

// Takes raw text: the fields are escaped here, and escaping them beforehand would double their
// backslashes. An empty list still gives a line end.
QString tsvRow(const QStringList& fields)
{
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            row += QLatin1Char('\t');
        row += tsvField(fields[i]);
    }
    return row + QLatin1Char('\n');
}

QString tsvField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    visit(
        text,
        [&out](QChar ch) {
            switch (ch.unicode()) {
            // The backslash is doubled so that a literal backslash followed by t cannot be
            // mistaken for an escaped tab.
            case '\\': out += QLatin1String("\\\\"); break;
            case '\t': out += QLatin1String("\\t"); break;
            case '\n': out += QLatin1String("\\n"); break;
            case '\r': out += QLatin1String("\\r"); break;
            default: out += ch;
            }
        },
        [&out](unsigned b) { out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0')); });
    return out;
}

QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    visit(
        text,
        [&out](QChar ch) {
            switch (ch.unicode()) {
            case '"': out += QLatin1String("\\\""); break;
            case '\\': out += QLatin1String("\\\\"); break;
            case '\b': out += QLatin1String("\\b"); break;
            case '\f': out += QLatin1String("\\f"); break;
            case '\n': out += QLatin1String("\\n"); break;
            case '\r': out += QLatin1String("\\r"); break;
            case '\t': out += QLatin1String("\\t"); break;
            default:
                if (ch.unicode() < 0x20)
                    out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += ch;
            }
        },
        [&out](unsigned b) { out += QStringLiteral("\\udc%1").arg(b, 2, 16, QLatin1Char('0')); });
    out += QLatin1Char('"');
    return out;
}

} // namespace cli
