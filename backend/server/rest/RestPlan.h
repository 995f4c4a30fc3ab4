#pragma once

#include "RestRequest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What a request will do, decided against the catalogue picture: which table or function,
// which of its columns, which relationships, filters, order and range. Every name in a plan
// is a catalogue name; values are still request text. A plan holds no SQL: RestQuery writes
// the statement from it.

// A column of the rows being read, optionally followed by a JSON path.
struct RestColumnRef {
    QString column;
    QList<RestPathStep> path;
};

struct RestFilter {
    enum class Kind { Compare, And, Or };
    Kind kind = Kind::Compare;
    bool negated = false;
    RestColumnRef column;
    QString op;
    QString opArgument;
    QString value;
    QStringList values;
    QList<RestFilter> children;
};

struct RestOrder {
    RestColumnRef column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

// How an embedded level's rows relate to its parent's, through one foreign key.
struct RestRelationship {
    QString constraint;
    bool toOne = false;                        // at most one related row per parent
    QList<QPair<QString, QString>> columns;    // (parent column, related column) pairs
};

struct RestReadPlan;

// One entry of the answer's rows.
struct RestOutput {
    enum class Kind {
        AllColumns,   // "*"
        Column,       // a column (with a JSON path and a cast)
        Count,        // the number of rows (grouped by the level's columns)
        Embed,        // related rows as a JSON object (to one) or array (to many)
        Spread,       // a related row's entries, set beside the parent's own
    };
    Kind kind = Kind::Column;
    QString name;                                  // the answer's key
    RestColumnRef column;
    QString castType;                              // an SQL type from the fixed cast list; empty: none
    std::shared_ptr<const RestReadPlan> embedded;  // Embed, Spread
};

// Rows read at one level: the top level, or an embedded relation.
struct RestReadPlan {
    QString source;                            // the table (or function) the rows come from
    QStringList columns;                       // its columns, in catalogue order
    std::optional<RestRelationship> relationship; // embedded levels
    bool inner = false;                        // embedded: only parents with a related row
    QList<RestOutput> outputs;
    QList<RestFilter> filters;
    QList<RestOrder> order;
    std::optional<qint64> limit;
    qint64 offset = 0;

    bool counts() const;
    // The answer's keys in order (a spread's own keys in its place); `*` expands to columns.
    QStringList outputNames() const;
};

struct RestMutatePlan {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    QString table;
    QStringList columns;                       // the columns written
    QByteArray payload;                        // the request's JSON, as sent
    bool payloadIsArray = false;
    // Prefer: missing=default: a key a row lacks takes the column's default (empty: NULL).
    bool missingDefault = false;
    QList<QPair<QString, QString>> defaults;   // (column, default expression) for `columns`
    struct Conflict {
        QStringList columns;                   // ON CONFLICT target (empty: any)
        QStringList updates;                   // columns set from the new row; empty: DO NOTHING
    };
    std::optional<Conflict> conflict;
    QList<RestFilter> filters;                 // update, delete
    bool nothingToWrite = false;               // an empty array or an empty update: no statement
    bool representation = false;               // Prefer: return=representation
    RestReadPlan returned;                     // what the answer shows of the written rows
};

struct RestCallPlan {
    enum class Result {
        Void,         // no value: 204
        Scalar,       // one value as JSON
        ScalarRows,   // a set of values: a JSON array of them
        Rows,         // rows of a composite type: read like a table's
    };
    QString function;
    QByteArray oid;
    QByteArray version;                        // its catalogue row as planned (a redefinition is stale)
    QList<QPair<QString, QString>> arguments;  // (name, SQL type) of the arguments passed
    QByteArray argumentsJson;                  // one JSON object holding their values
    Result result = Result::Scalar;
    bool returnsSet = false;
    RestReadPlan rows;                         // ScalarRows and Rows: filters, order, paging
};

struct RestPlan {
    enum class Kind { Read, Mutate, Call };
    Kind kind = Kind::Read;
    RestRequest::Action action = RestRequest::Action::Read;
    RestMedia media = RestMedia::Json;
    bool head = false;
    bool countExact = false;
    bool objectBody = false;                   // the answer is one JSON object, not an array
    RestReadPlan read;
    RestMutatePlan mutate;
    RestCallPlan call;

    // The first row's position, for Content-Range.
    qint64 offset() const;
};
