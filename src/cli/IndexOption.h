#pragma once
#include "index/CollectionIndex.h"

#include <QHash>
#include <QString>

#include <memory>

namespace cli {

// The collection index a command works with: the file of "--index FILE" (made when missing);
// else the program's own (AppPaths::indexFileOf of programDir()) when it exists, or, with
// makeOwn, made there (with the description folder); none with "--no-index", or without
// makeOwn when the program has no index yet. message says what opening the index found
// (CollectionIndex::open), empty when it opened as it was.
std::unique_ptr<demoindex::CollectionIndex> indexOption(const QHash<QString, QString>& options, bool makeOwn,
                                                        QString& message);

} // namespace cli
