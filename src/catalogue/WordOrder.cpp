#include "catalogue/WordOrder.h"

namespace WordOrder {
namespace {

// Primary weight groups; level separators are 0, every weight of a level is above 0.
constexpr char32_t PunctuationGroup = 0x100000;
constexpr char32_t DigitGroup = 0x200000;
constexpr char32_t LetterGroup = 0x300000;

struct Weights {
    char32_t primary;
    char32_t accent;
    char32_t letterCase;
};

Weights weigh(QChar ch)
{
    if (ch.isDigit())
        return {DigitGroup + static_cast<char32_t>(ch.digitValue()), 1, 1};
    if (ch.isLetter()) {
        QChar base = ch;
        if (ch.decompositionTag() == QChar::Canonical) {
            const QString parts = ch.decomposition();
            if (!parts.isEmpty() && parts[0].isLetter())
                base = parts[0];
        }
        const char32_t accent = base == ch ? 1 : 2 + ch.toLower().unicode();
        const char32_t letterCase = ch.isUpper() || ch.isTitleCase() ? 2 : 1;
        return {LetterGroup + base.toCaseFolded().unicode(), accent, letterCase};
    }
    return {PunctuationGroup + ch.unicode(), 1, 1};
}

} // namespace

SortKey sortKey(const QString& text)
{
    const auto n = static_cast<std::size_t>(text.size());
    SortKey key;
    key.resize(4 * n + 3);
    for (std::size_t i = 0; i < n; ++i) {
        const QChar ch = text[static_cast<qsizetype>(i)];
        const Weights w = weigh(ch);
        key[i] = w.primary;
        key[n + 1 + i] = w.accent;
        key[2 * n + 2 + i] = w.letterCase;
        key[3 * n + 3 + i] = ch.unicode() + 1u; // last resort: the code units themselves
    }
    key[n] = 0;
    key[2 * n + 1] = 0;
    key[3 * n + 2] = 0;
    return key;
}

int compare(const QString& a, const QString& b)
{
    return sortKey(a).compare(sortKey(b));
}

} // namespace WordOrder
