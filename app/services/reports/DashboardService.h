#pragma once

#include "models/AccountLedger.h"
#include "models/DashboardSnapshot.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QueryBuilder;

// The figures of the owner's dashboard for the active business. With a business active the
// backend answers them all in one call; when that call fails, they are gathered from the ledger,
// the invoices' due dates, a summary (a build from the tables, else the summary of the caller's
// own business, else nothing) and the open stock batches, each of which may fail on its own.
class DashboardService {
public:
    // Fails only when a summary holds a value of the wrong kind (DashboardSnapshot::fromMap).
    static QCoro::Task<DashboardSnapshot> getSnapshot();

    // ---- the steps, open to tests ----------------------------------------------------------
    // The snapshot from the four separate sources; `summary` is the summary already in hand, if
    // any (else the chain from the build from the tables on).
    static QCoro::Task<DashboardSnapshot> _gatherSnapshot(QString businessId, std::optional<QJsonObject> summary);
    // The summary counted from the business's own rows; a read that fails counts as no rows.
    static QCoro::Task<QJsonObject> _buildBusinessScopedSnapshot(QString businessId);
    static QJsonObject _emptySnapshotMap();
    static double _sumBalances(const QList<AccountBalance> &balances, const QStringList &accountTypes);
};
