#pragma once
#include <QString>

// A running program's command FIFO: one text line written into it is one command.
namespace platform {

// True when path is a FIFO that some process holds open for reading.
bool pipeHasReader(const QString& path);

// The most bytes a pipe takes in one piece (PIPE_BUF): a write of up to this many bytes is
// never split and never mixed with another writer's.
inline constexpr qsizetype PipeLineBytes = 4096;

enum class PipeWrite {
    Written,  // the whole line and its line feed
    NoReader, // not a FIFO, or nobody holds it open for reading (or the reader went away)
    TooLong,  // the line and its line feed (UTF-8) are more than PipeLineBytes
    Full,     // the reader has not taken enough of what was written before: no room for the line
};

// Writes line and a line feed into the FIFO at path, in one write, only when path is a FIFO
// with a reader (opened for writing without blocking: no reader means nobody listens) and
// the line goes in one piece. Never blocks and never writes a part of a line: a line longer
// than a pipe takes in one piece is refused before anything is opened, and when the pipe
// lacks room for the whole line nothing is written.
PipeWrite writePipeLine(const QString& path, const QString& line);

} // namespace platform
