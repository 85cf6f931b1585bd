#pragma once
#include "cli/CliCommand.h"

#include <QByteArray>
#include <QStringList>

// The demo a command reads: "DEMO" (a file) or "PAK MEMBER" (a demo inside a pak).
namespace cli {

// Reads the demo the positional arguments name (one: a file; two: a pak and its member):
// its bytes, its name (the file's or the member's) and its protocol (from the name). A
// message on stderr and the exit code when the name is no demo's or it cannot be read.
Exit readDemoInput(const QStringList& positional, QByteArray& bytes, QString& name, int& protocol);

} // namespace cli
