#pragma once

#include <QList>

// One page of a search: the rows in the backend's order and how many rows match in all, or,
// where a broad search stopped counting, a number that more than match.
template <typename T>
struct PaginatedResult {
    QList<T> items;
    qint64 totalCount = 0;
    bool moreThanTotal = false;
};
