#include "highlights/Cut.h"

namespace highlights {

CutResult cutDemo(QByteArrayView, int, std::int64_t, std::int64_t)
{
    CutResult result;
    result.error = QStringLiteral("cutting is not available yet");
    return result;
}

} // namespace highlights
