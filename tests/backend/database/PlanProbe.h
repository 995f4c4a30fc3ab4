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

    // The plans (as text) of every statement that `sql`, run as `userId`, runs inside database
    // functions. Sequential scans are disfavoured and the indexes named in `hidden` are out of
    // the planner's sight (for this transaction only), so a plan shows the index that can serve
    // the statement, however few rows the tables hold.
    QStringList innerPlans(const QByteArray &sql, const QString &userId, const QList<PgParam> &params = {},
                           const QStringList &hidden = {});

    PgConnection &connection() { return *m_db; }

private:
    void beginAs(const QString &userId, const QStringList &hiddenIndexes = {});

    std::unique_ptr<PgConnection> m_db;
    QStringList m_notices;
};

// The names of the functions that are not PostgreSQL's own (the application's, the backend
// layer's and the extensions').
QStringList ownFunctionNames(PgConnection &db);

// What the plan does for each row it reads that it should do once per statement: a call of one
// of `functions`, or a sub-plan that is not hashed (run again for each row). Init plans and
// hashed sub-plans run once and are not looked into. Each finding reads "node: field: text".
QStringList perRowWork(const QJsonObject &plan, const QStringList &functions);
