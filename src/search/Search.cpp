#include "search/Search.h"

namespace search {

bool Query::isEmpty() const
{
    return player.isEmpty() && chat.isEmpty() && speaker.isEmpty() && map.isEmpty() && server.isEmpty() &&
           gameType.isEmpty() && !protocol && !since && !until && !minMs && !maxMs && any.isEmpty();
}

Query queryFor(const QString& text, Field field)
{
    Query q;
    switch (field) {
    case Field::Any: q.any = text; break;
    case Field::Player: q.player = text; break;
    case Field::Chat: q.chat = text; break;
    case Field::Map: q.map = text; break;
    case Field::Server: q.server = text; break;
    }
    return q;
}

struct Searcher::Statements {};

Searcher::Searcher(demoindex::CollectionIndex& index) : m_index(index), m_st(std::make_unique<Statements>()) {}

Searcher::~Searcher() = default;

Result Searcher::run(const Query&, std::size_t)
{
    return {};
}

std::vector<DuplicateGroup> findDuplicates(demoindex::CollectionIndex&)
{
    return {};
}

std::int64_t demosWithPlayer(demoindex::CollectionIndex&, const QByteArray&)
{
    return 0;
}

QString ftsExpression(const QString&, QString*)
{
    return {};
}

} // namespace search
