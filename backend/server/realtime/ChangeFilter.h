#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>

// The row filter of a table-change subscription as the hosted backend's clients write it:
// conditions "column=op.value" joined by commas (all must hold), any of them negated with
// "not.", e.g. "business_id=eq.42,status=not.in.(void,draft)". Operators: eq, neq, lt, lte, gt,
// gte, in (a list of at most 100 values), like, ilike, is (null, true, false, unknown) and
// isdistinct. A value holding a comma, a parenthesis or a double quote is written in double
// quotes, with a backslash before a quote or backslash inside them.
// The database evaluates the conditions, typed by the columns (realtime.condition_sql).
struct ChangeFilter {
    struct Condition {
        QString column;
        QString op;
        bool negated = false;
        QString value;        // every operator but "in"
        QStringList values;   // "in"
    };

    static constexpr int kMaxConditions = 16;
    static constexpr int kMaxInValues = 100;
    static constexpr int kMaxValueLength = 1024;
    static constexpr int kMaxTextLength = 8192;

    QList<Condition> conditions;

    // An empty text is no filter; nullopt (with the reason in `problem`) when malformed.
    static std::optional<ChangeFilter> parse(const QString &text, QString *problem);

    bool isEmpty() const { return conditions.isEmpty(); }
    // [{"column", "op", "not", "value" | "values"}], as the database functions read it.
    QJsonArray toJson() const;
};
