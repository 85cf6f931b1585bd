#pragma once
#include "catalogue/Catalogue.h"
#include "catalogue/DemoEntry.h"
#include "platform/NativeNames.h"

#include <QString>

#include <vector>

// The Fast Finder's search: the first row, from the top, whose caption begins with text,
// letter case ignored; -1 when none does. An empty text matches the first row. Rows are
// visited in the order given (a list's display order, or catalogue order).
// A name that is not UTF-8 is matched as the lists show it ("caf\xe9" as "café"). Each
// escaped byte shows as one character or more, so only an escape among the first
// text.size() characters can make the shown name's prefix differ from the caption's.
inline bool CaptionHasPrefix(const DemoEntry& row, const QString& text)
{
    if (row.Caption.startsWith(text, Qt::CaseInsensitive))
        return true;
    return platform::holdsEscapedBytes(QStringView(row.Caption).left(text.size())) &&
           platform::displayName(row.Caption).startsWith(text, Qt::CaseInsensitive);
}

// Rows: anything with size() and operator[] giving a DemoEntry (a vector, a list's rows).
template <class Rows>
int PrefixSearch(const Rows& rows, const QString& text)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (CaptionHasPrefix(rows[i], text))
            return int(i);
    return -1;
}

inline int PrefixSearch(const Catalogue& catalogue, const QString& text)
{
    for (int i = 0; i < catalogue.size(); ++i)
        if (CaptionHasPrefix(catalogue.at(i), text))
            return i;
    return -1;
}
