#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// A REST request as parsed from HTTP, before any name is checked against the catalogue.
// Names here are raw request text: only the planner turns them into catalogue names.

// One step of a JSON path after a column: "->key", "->>key", "->0".
struct RestPathStep {
    QString key;
    bool asText = false;        // "->>": the value as text; "->": as JSON
    bool isIndex = false;       // an array position rather than an object key

    bool operator==(const RestPathStep &other) const = default;
};

// A column, optionally followed by a JSON path: "meta->>kind", "meta->n".
struct RestField {
    QString column;
    QList<RestPathStep> path;

    bool hasPath() const { return !path.isEmpty(); }
    // The answer's key for it: the last path key, else the column.
    QString defaultName() const { return path.isEmpty() ? column : path.last().key; }
};

// One entry of `select=`: `*`, a column (renamed, cast, with a JSON path), the row count, or an
// embedded relation (spread into its parent with "...").
struct RestSelectItem {
    enum class Kind { Star, Column, Count, Embed };
    Kind kind = Kind::Column;
    RestField field;            // Column
    QString relation;           // Embed: relation name
    QString alias;              // "alias:..."; empty when none
    QString cast;               // "...::cast"; empty when none
    QString hint;               // "rel!hint(...)": foreign key or column naming the relationship
    bool inner = false;         // "rel!inner(...)": keep only parents that have a match
    bool spread = false;        // "...rel(...)": the relation's columns join the parent's
    QList<RestSelectItem> children;

    QString outputName() const;
};

// A filter condition: a comparison on one field, or an and/or group; either may be negated.
struct RestCondition {
    enum class Kind { Compare, And, Or };
    Kind kind = Kind::Compare;
    bool negated = false;
    RestField field;
    QString op;                 // eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, in, is, ...
    QString opArgument;         // fts(config): the text search configuration
    QString value;
    QStringList values;         // the items of in.(...)
    QList<RestCondition> children;
};

struct RestOrderTerm {
    RestField field;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

// Filters, order and paging that apply at one level of the answer: the top level has an
// empty path, an embedded relation the path of names leading to it ("items", "items.batches").
struct RestLevel {
    QStringList path;
    QList<RestCondition> conditions;   // all must hold
    QList<RestOrderTerm> order;
    std::optional<qint64> limit;
    qint64 offset = 0;
};

struct RestPreferences {
    enum class Return { Unspecified, Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };
    Return returning = Return::Unspecified;
    Resolution resolution = Resolution::None;
    bool countExact = false;
    bool missingDefault = false;
};

// A JSON body as read by the parser: kept as sent (it reaches SQL as one parameter), with
// what planning needs to know of it.
struct RestPayload {
    QByteArray json;
    bool isArray = false;
    int rows = 0;               // objects in an array (1 for an object)
    QStringList keys;           // the keys of every top-level object, in first-seen order
    bool keysUniform = true;    // every object has the same keys
};

// How the answer is written, from the Accept header.
enum class RestMedia { Json, Object, Csv };

struct RestRequest {
    enum class Action { Read, Insert, Update, Delete, Upsert, Call };
    Action action = Action::Read;
    bool head = false;                 // HEAD: the answer without its body
    QString target;                    // table, or function name for Call
    QList<RestSelectItem> select;      // `*` when not given
    QList<RestLevel> levels;           // levels[0] is the top level (empty path)
    QList<QPair<QString, QString>> arguments; // query parameters left for a GET function call
    RestPreferences prefer;
    RestMedia media = RestMedia::Json;
    QStringList columns;               // "columns=" of an insert
    QStringList onConflict;            // "on_conflict=" of an upsert
    std::optional<RestPayload> payload; // the JSON body, when there is one

    bool singleObject() const { return media == RestMedia::Object; }
    RestLevel &top() { return levels.first(); }
    const RestLevel &top() const { return levels.first(); }
    const RestLevel *level(const QStringList &path) const;
};
