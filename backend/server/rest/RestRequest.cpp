#include "RestRequest.h"

const RestLevel *RestRequest::level(const QStringList &path) const
{
    for (const RestLevel &candidate : levels)
        if (candidate.path == path)
            return &candidate;
    return nullptr;
}
