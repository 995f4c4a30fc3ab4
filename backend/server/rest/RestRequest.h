#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A REST request as parsed from HTTP, before any name is checked against the catalogue.
// Names here are raw request text: only the planner turns them into SQL, through the catalogue.

// One entry of `select=`: a column (optionally renamed and cast), `*`, or an embedded relation.
struct RestSelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString name;               // column or relation name
    QString alias;              // "alias:name"; empty when none
    QString cast;               // "name::cast"; empty when none
    QString hint;               // "rel!hint(...)": foreign key or column naming the relationship
    bool inner = false;         // "rel!inner(...)": keep only parents that have a match
    QList<RestSelectItem> children;

    QString outputName() const { return alias.isEmpty() ? name : alias; }
};

// A filter condition: a comparison on one column, or an and/or group; either may be negated.
struct RestCondition {
    enum class Kind { Compare, And, Or };
    Kind kind = Kind::Compare;
    bool negated = false;
    QString column;
    QString op;                 // eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, in, is, ...
    QString opArgument;         // fts(config): the text search configuration
    QString value;
    QStringList values;         // the items of in.(...)
    QList<RestCondition> children;
};

struct RestOrderTerm {
    QString column;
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

struct RestRequest {
    enum class Action { Read, Insert, Update, Delete, Upsert, Call };
    Action action = Action::Read;
    bool head = false;                 // HEAD: the answer without its body
    QString target;                    // table, or function name for Call
    QList<RestSelectItem> select;      // empty means `*`
    bool selectGiven = false;
    QList<RestLevel> levels;           // levels[0] is the top level (empty path)
    QList<QPair<QString, QString>> arguments; // query parameters left for a GET function call
    RestPreferences prefer;
    bool singleObject = false;         // Accept: application/vnd.pgrst.object+json
    QStringList columns;               // "columns=" of an insert
    QStringList onConflict;            // "on_conflict=" of an upsert
    std::optional<QByteArray> body;    // the JSON body, when there is one

    RestLevel &top() { return levels.first(); }
    const RestLevel &top() const { return levels.first(); }
    const RestLevel *level(const QStringList &path) const;
};
