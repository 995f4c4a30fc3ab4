#pragma once

#include <QList>

// One page of a party search: the records in the backend's order, archived ones removed, and
// the number of all matches as the backend counts them (never below the records' number).
// Where a broad search stopped counting, more than `totalCount` match.
template <typename T>
struct PartyPage {
    QList<T> data;
    qint64 totalCount = 0;
    bool moreThanTotal = false;
};
