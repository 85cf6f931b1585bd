#pragma once
#include <QString>
#include <QtCore/qnamespace.h>

#include <cstdint>

// Extracting one pak member into memory. The member is named by its local header offset
// (HeaderOffset of a PakCursor); method, sizes, flags and CRC come from the local header.
//
// `size` is the buffer's capacity on entry and the number of bytes written on return.
// A capacity below the member's size extracts its beginning (0, no CRC check).
// Results:
//   0  extracted whole with a matching CRC, or the buffer filled before the member's end
//   1  CRC mismatch; a dynamic deflate header whose repeat codes 16/17 overrun the lengths
//   3  the pak cannot be opened; the compressed data ran out (or stored data is short)
//   4  no local header at the offset; corrupt compressed data
//   5  aborted: the abort key was held down
//   6  compression method not supported (supported: 0 to 6 and 8)
//   7  the member is encrypted
//  -1  another extraction is running (see UnzipStaleMs)
// While it works the extraction pumps pending messages (platform::pumpMessages) and asks
// whether `abortKey` (a Qt key code) is held down whenever its progress percentage changes.

// Every caller passes Backspace: holding it down stops a long extraction.
inline constexpr int UnzipAbortKey = Qt::Key_Backspace;
// An extraction that has not pumped messages for this long counts as gone.
inline constexpr std::uint32_t UnzipStaleMs = 30000;
// The sizes taken for a member whose sizes follow its data (data descriptor).
inline constexpr std::uint32_t UnzipUnknownSize = 2147483547u;

int unzipfiletomemory(const QString& pakPath, std::uint8_t* buffer, std::uint32_t& size,
                      std::int32_t headerOffset, int abortKey = UnzipAbortKey);
