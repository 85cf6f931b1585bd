#include "catalogue/PakDemos.h"

// Demos in paks are not read yet: the pass adds no rows.
void AddPakDemos(Catalogue& list, const QString& baseDir, std::int64_t& total)
{
    Q_UNUSED(list);
    Q_UNUSED(baseDir);
    Q_UNUSED(total);
}
