#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <QList>

// One statement to run for a request, and how to read its answer.
struct RestPlan {
    enum class Answer {
        Rows,        // one row: (total or NULL, number of rows, JSON body or NULL)
        Affected,    // a bare insert/update/delete: the affected row count
        Value,       // one row: (NULL, 1, the function's JSON value)
        Nothing,     // a function returning void
    };
    QByteArray sql;
    QList<PgParam> params;
    Answer answer = Answer::Rows;
    bool objectBody = false;     // the body is one object, not an array
    qint64 offset = 0;           // first row's position, for Content-Range
    // A called function's catalogue row (oid, xmin) as planned: the statement's shape depends
    // on its definition, so a redefinition since then makes the plan stale.
    QByteArray functionOid;
    QByteArray functionVersion;
};
