#pragma once

#include "QueryBuilder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>

// Reads that must be complete (reports, totals): a server may cap the rows of one answer (the
// hosted backend answers at most 1000 by default), so a list without a limit is read page by
// page until the total the server counted is in hand.
class PagedRead {
public:
    // Every row of `query`. Its order must end on a unique column (e.g. "id"), or rows that tie
    // could move between pages and be read twice or not at all.
    static QCoro::Task<QJsonArray> all(QueryBuilder query);

    // The largest in-list one request carries; longer lists are split into several requests.
    static inline int idsPerRequest = 500;

    // Tests shrink the page to make paging happen on small data.
    static inline int pageSize = 1000;
};
