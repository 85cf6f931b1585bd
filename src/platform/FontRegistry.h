#pragma once
#include <QByteArray>

namespace platform {

// Makes a font known to this process from the bytes of a font file, without writing a
// file. Returns an id for removeFont, or -1 when the data is not a usable font.
int addFont(const QByteArray& fontData);
void removeFont(int id);

} // namespace platform
