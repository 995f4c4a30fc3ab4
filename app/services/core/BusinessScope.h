#pragma once

#include "QueryBuilder.h"

// The business scope of table reads and writes: while a business is active the query filters
// "business_id" to it; without one it stays unfiltered.
class BusinessScope {
public:
    static QueryBuilder &apply(QueryBuilder &query);
};
