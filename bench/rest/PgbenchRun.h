#pragma once

#include "PgConnection.h"

#include <QByteArray>
#include <vector>

// pgbench sending the given statements as one pipeline (one round trip, one implicit
// transaction, prepared once per client), the way the server sends a request's statements:
// the database's own rate for the same work, and its p99 from pgbench's per-transaction log.
struct PgbenchFigures {
    double perSecond = 0;   // 0: pgbench is missing or failed
    double p99Ms = 0;
};

PgbenchFigures runPgbench(const QByteArray &dbUrl, const std::vector<PgStatement> &statements, int clients, double seconds);
