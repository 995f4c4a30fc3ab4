#pragma once

#include "SalesDocSearch.h"
#include "services/core/BusinessGateway.h"

#include <QList>
#include <QString>

// The items or customers picked lately in the active business, newest first: what the document
// editors still suggest when the server cannot be asked. Bounded, so a catalogue of any size
// never sits in memory; another business starts empty.
template <typename Record>
class RecentPicks {
public:
    static inline int capacity = 50;

    // `record` becomes the newest; a record of the same id leaves, the oldest past the bound too.
    static void remember(const Record &record)
    {
        QList<Record> &records = _current();
        if (record.id)
            records.removeIf([&](const Record &held) { return held.id == record.id; });
        records.prepend(record);
        while (records.size() > capacity)
            records.removeLast();
    }

    static QList<Record> all() { return _current(); }

    // The newest `limit` that hold `query` (any case) in a field a shopkeeper searches by.
    static QList<Record> matching(const QString &query, int limit)
    {
        const QString needle = query.trimmed().toLower();
        QList<Record> found;
        for (const Record &record : _current()) {
            if (found.size() >= limit)
                break;
            if (SalesDocMatch::matches(record, needle))
                found.append(record);
        }
        return found;
    }

    static void forget() { _store() = {}; }

private:
    struct Store {
        QString business;
        QList<Record> records;
    };
    static Store &_store()
    {
        static Store store;
        return store;
    }
    static QList<Record> &_current()
    {
        Store &store = _store();
        const QString business = BusinessGateway::activeBusinessId();
        if (store.business != business)
            store = {business, {}};
        return store.records;
    }
};
