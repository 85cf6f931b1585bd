#include "pak/Wildcard.h"

namespace pak {

bool matchWildcard(QStringView text, QStringView pattern)
{
    qsizetype t = 0;
    qsizetype p = 0;
    // Where to resume after a mismatch: the pattern after the last star, and the text
    // position after the characters the star has absorbed so far.
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starPattern = ++p;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starPattern >= 0) {
            p = starPattern;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace pak
