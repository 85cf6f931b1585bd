#include "platform/CommandPipe.h"

namespace platform {

bool pipeHasReader(const QString&) { return false; }
bool writePipeLine(const QString&, const QString&) { return false; }

} // namespace platform
