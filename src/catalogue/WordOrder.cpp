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

// The hyphen and the apostrophe join words ("co-op", "don't"): they weigh nothing on the
// first three levels, so such a word stands beside the word written without them, and only
// the code units decide between the two.
bool joinsWords(QChar ch)
{
    return ch == QLatin1Char('-') || ch == QLatin1Char('\'');
}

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
    // Four levels, each ended by 0: primary weights, accent weights, case weights (the
    // characters that join words left out of these three), then every code unit.
    const auto n = static_cast<std::size_t>(text.size());
    SortKey primary, accent, letterCase, units;
    primary.reserve(4 * n + 3);
    accent.reserve(n + 1);
    letterCase.reserve(n + 1);
    units.reserve(n);
    for (const QChar ch : text) {
        units.push_back(ch.unicode() + 1u); // last resort: the code units themselves
        if (joinsWords(ch))
            continue;
        const Weights w = weigh(ch);
        primary.push_back(w.primary);
        accent.push_back(w.accent);
        letterCase.push_back(w.letterCase);
    }
    SortKey& key = primary;
    key.push_back(0);
    key += accent;
    key.push_back(0);
    key += letterCase;
    key.push_back(0);
    key += units;
    return key;
}

int compare(const QString& a, const QString& b)
{
    return sortKey(a).compare(sortKey(b));
}

} // namespace WordOrder
