#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// Raised when a settings file cannot be written; the message names the file.
class IniFileWriteError : public std::runtime_error {
public:
    explicit IniFileWriteError(const QString& fileName);
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// A file of sections and keys ("[Section]" lines followed by "key=value" lines).
//
// CR LF, LF and a lone CR end a line. Section and key names match without regard to letter
// case; values are read trimmed and cut to at most 2047 characters (never inside a
// surrogate pair, and trimmed again after the cut). Writes change the text in memory: a value is replaced where it
// stands, a missing key is added after the last key of its section and a missing section
// at the end. Every other line (comments, blank lines, sections and keys not touched) is
// kept byte for byte. UpdateFile() replaces the file on disk as a whole, atomically, with
// CR LF line ends. Text is UTF-8.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    IniFile() = default;
    // Reads fileName; a missing or unreadable file gives an empty object.
    explicit IniFile(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives defaultValue.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer, non-zero meaning true; anything else gives defaultValue.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Line breaks inside value become blanks, so a value never spills into other lines.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // The file's text as UpdateFile() writes it.
    QByteArray toBytes() const;

    // Writes the whole text to fileName() through a temporary file and a rename, so the
    // old file stays intact on any failure. Throws IniFileWriteError.
    void UpdateFile() const;

    // Parses an integer as ReadInteger does; false when text is not one.
    static bool parseInteger(const QString& text, int& value);

private:
    struct Position {
        qsizetype section = -1; // index of the section's header line, -1 when absent
        qsizetype key = -1;     // index of the key's line, -1 when absent
        qsizetype insertAt = -1; // where a missing key of the section goes
    };
    Position find(const QString& section, const QString& key) const;

    QString m_fileName;
    QList<QByteArray> m_lines; // without line ends
};
