#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The row filter of a table-change subscription, written "column=eq.value" as the hosted
// backend's clients send it. Only equality is offered: it is what the authorisation rules
// can judge.
struct ChangeFilter {
    QString column;
    QString value;

    // An empty text is no filter (a filter with an empty column); nullopt when malformed.
    static std::optional<ChangeFilter> parse(const QString &text, QString *problem);

    bool isEmpty() const { return column.isEmpty(); }
    // Whether `row` (a changed row as JSON) matches; no filter matches every row.
    bool matches(const QJsonObject &row) const;
};
