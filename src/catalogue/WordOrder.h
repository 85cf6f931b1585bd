#pragma once
#include <QString>
#include <string>

// The order in which captions stand in the catalogue: the word order of a user's locale
// (alphabetic first; accents, then letter case, only between otherwise equal texts; blanks
// and punctuation before digits before letters; lower case before upper case; the hyphen
// and the apostrophe almost without weight, so "co-op" stands between "coa" and "coop"),
// the same on every machine. Qt's collator gives plain code-point order in the C/POSIX locale these
// machines run, so the order is computed here.
//
// A sort key is computed once per caption; keys compare with plain lexicographic order,
// so sorting and binary searches never recompute them.
namespace WordOrder {

using SortKey = std::u32string;

SortKey sortKey(const QString& text);

// <0, 0, >0 like strcmp, by the keys of a and b.
int compare(const QString& a, const QString& b);

} // namespace WordOrder
