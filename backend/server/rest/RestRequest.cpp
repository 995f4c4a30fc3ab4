/*
 * Works out the answer key of a select item and finds the filters, order and paging stored for an
 * embedding path, null when none are.
 */
#include "RestRequest.h"

QString RestSelectItem::outputName() const
{
    if (!alias.isEmpty())
        return alias;
    switch (kind) {
    case Kind::Count:
        return QStringLiteral("count");
    case Kind::Embed:
        return relation;
    case Kind::Column:
        return field.defaultName();
    case Kind::Star:
        break;
    }
    return {};
}

const RestLevel *RestRequest::level(const QStringList &path) const
{
    for (const RestLevel &candidate : levels)
        if (candidate.path == path)
            return &candidate;
    return nullptr;
}
