/*
 * Stores each description in a file of its own and converts between the box's "\n" and the CR LF
 * on disk. Reading and writing build the path through the same DescriptionPath, so a text is found
 * again under the name it was saved with.
 */
#include "properties/DescriptionFiles.h"

#include "catalogue/Utils.h"
#include "platform/NativeNames.h"

#include <QStringDecoder>

namespace descriptions {

QString DescriptionFileName(const QString& name)
{
    return PlayerFileName(name) + QStringLiteral(".description");
}

QString DescriptionPath(const QString& dir, const QString& name)
{
    return dir + QLatin1Char('/') + DescriptionFileName(name);
}

QString TextFromBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(bytes);
    // One invalid sequence makes the whole file Latin-1; the two encodings are not mixed within a
    // text.
    if (utf8.hasError())
        decoded = QString::fromLatin1(bytes);
    QString text;
    text.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c == QLatin1Char('\r')) {
            text += QLatin1Char('\n');
            // Skips the LF of a pair, so "a\r\nb" becomes "a\nb" with one break, not two.
            if (i + 1 < decoded.size() && decoded.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            text += c;
        }
    }
    return text;
}

QByteArray BytesFromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size() + utf8.count('\n'));
    // Going byte by byte is sound because in UTF-8 no byte of a multi-byte character equals CR or
    // LF.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c == '\r' || c == '\n') {
            bytes += "\r\n";
            if (c == '\r' && i + 1 < utf8.size() && utf8.at(i + 1) == '\n')
                ++i;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

bool ReadDescription(const QString& dir, const QString& name, QString& text, QString& error)
{
    QByteArray bytes;
    bool missing = false;
    if (!platform::readRegularFile(DescriptionPath(dir, name), bytes, error, &missing)) {
        // Only a missing file counts as empty. The error is cleared as well, so success does not
        // come with a message.
        if (!missing)
            return false;
        text.clear();
        error.clear();
        return true;
    }
    text = TextFromBytes(bytes);
    return true;
}

bool WriteDescription(const QString& dir, const QString& name, const QString& text, QString& error)
{
    return platform::writeFileReplacing(DescriptionPath(dir, name), BytesFromText(text), error);
}

} // namespace descriptions
