#pragma once
#include <QString>
#include <QtCore/qnamespace.h>

#include <cstdint>

// Extracting one pak member into memory. The member is named by its local header offset
// (HeaderOffset of a PakCursor); method, sizes, flags and CRC come from the local header.
//
// `size` is the buffer's capacity on entry and the number of bytes written on return.
// A capacity below the member's declared size extracts its beginning (0, no CRC check);
// every decoder stops once the buffer is full. With room for the declared size the
// extraction is whole: it stops at the declared size and always checks the CRC (a member
// whose data runs past its declared size gives 1 unless those bytes match the CRC).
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

// The most bytes a member of this method and compressed size can decode to: a declared
// size above it cannot be true. A caller that allocates a member's declared size checks it
// against this first; a whole extraction of such a member returns 4 without decoding.
std::uint64_t UnzipMaxSize(std::uint16_t method, std::uint32_t compressedSize);

int unzipfiletomemory(const QString& pakPath, std::uint8_t* buffer, std::uint32_t& size,
                      std::int32_t headerOffset, int abortKey = UnzipAbortKey);
