#pragma once

#include "PgConnection.h"
#include "RestPlan.h"

#include <QByteArray>
#include <QList>

// One SQL statement and its parameters. Every statement of the interface answers one row:
// (total or NULL, rows, body or NULL[, a guard that raises when one object was asked and the
// rows are not one]), so a refusal the answer depends on rolls the transaction back.
struct RestStatement {
    enum class Answer {
        Rows,        // a JSON (or CSV) body of rows
        Value,       // a function's single value as JSON
        Nothing,     // a function returning void
    };
    QByteArray sql;
    QList<PgParam> params;
    Answer answer = Answer::Rows;
    // A function call's arguments as sent: the one parameter that differs between two calls of
    // the same shape (-1: none).
    int argumentsParam = -1;
};

// Writes SQL from a plan: the text holds only catalogue names (quoted) and fixed keywords;
// every request value is a parameter.
class RestQuery {
public:
    static RestStatement build(const RestPlan &plan);

    // The statement that begins every request, one statement for all its settings: the role
    // and claims that row-level security reads and the time the statement may take (0: the
    // server's default). All are local to the request's transaction.
    static RestStatement preamble(const QByteArray &role, const QByteArray &claimsJson, int timeoutMs);
};
