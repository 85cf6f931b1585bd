#pragma once
#include <QString>

// A running program's command FIFO: one text line written into it is one command.
namespace platform {

// True when path is a FIFO that some process holds open for reading.
bool pipeHasReader(const QString& path);

// Writes line and a line feed into the FIFO at path, in one write, only when path is a FIFO
// with a reader (opened for writing without blocking: no reader means nobody listens).
// Never blocks. False when nothing was written.
bool writePipeLine(const QString& path, const QString& line);

} // namespace platform
