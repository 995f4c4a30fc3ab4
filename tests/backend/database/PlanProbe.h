#pragma once

#include "PgConnection.h"

#include <QJsonObject>
#include <QStringList>
#include <memory>

// Reads the plans PostgreSQL makes, on a connection with full rights: the plan of a statement,
// or the plans of the statements a database function runs inside.
class PlanProbe {
public:
    PlanProbe();

    // EXPLAIN (VERBOSE, FORMAT JSON) of `sql`: as the signed-in user `userId`, under row-level
    // security, or with full rights when `userId` is empty. Answers the top plan node.
    QJsonObject explain(const QByteArray &sql, const QString &userId = {});

    // EXPLAIN (ANALYZE, FORMAT JSON) of `sql` run as `userId` with `params`, after the planner
    // settings `settings` ("enable_nestloop = off", ...) for this transaction only. Answers the
    // top plan node, with the rows each node read.
    QJsonObject explainAnalyzed(const QByteArray &sql, const QString &userId, const QList<PgParam> &params = {},
                                const QStringList &settings = {});

    // The plans (as text) of every statement that `sql`, run as `userId`, runs inside database
    // functions. Sequential scans are disfavoured and the indexes named in `hidden` are out of
    // the planner's sight (for this transaction only), so a plan shows the index that can serve
    // the statement, however few rows the tables hold.
    QStringList innerPlans(const QByteArray &sql, const QString &userId, const QList<PgParam> &params = {},
                           const QStringList &hidden = {});

    // The same plans as run, each node with the rows it read ("actual ... rows=N loops=L"), with
    // the planner's own settings.
    QStringList innerPlansAnalyzed(const QByteArray &sql, const QString &userId, const QList<PgParam> &params = {});

    PgConnection &connection() { return *m_db; }

private:
    void beginAs(const QString &userId, const QStringList &hiddenIndexes = {});

    std::unique_ptr<PgConnection> m_db;
    QStringList m_notices;
};

// How many rows the plan `plan` (EXPLAIN ANALYZE, JSON) took from `table`: what its scans of the
// table answered and what their conditions put aside, over every loop.
qint64 rowsTakenFrom(const QJsonObject &plan, const QString &table);

// How many rows the scans through `index` read in `plans` (EXPLAIN ANALYZE text), over every loop.
qint64 rowsReadThrough(const QStringList &plans, const QString &index);

// The names of the functions that are not PostgreSQL's own (the application's, the backend
// layer's and the extensions').
QStringList ownFunctionNames(PgConnection &db);

// What the plan does for each row it reads that it should do once per statement: a call of one
// of `functions`, or a sub-plan that is not hashed (run again for each row). Init plans and
// hashed sub-plans run once and are not looked into. Each finding reads "node: field: text".
QStringList perRowWork(const QJsonObject &plan, const QStringList &functions);
