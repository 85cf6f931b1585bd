#pragma once
#include <QStringView>

namespace pak {

// Whole-text match of `text` against `pattern`: '*' matches any run of characters (none
// included, separators included), '?' exactly one character, anything else itself;
// case-sensitive. The one implementation of wildcard matching in the program.
bool matchWildcard(QStringView text, QStringView pattern);

} // namespace pak
