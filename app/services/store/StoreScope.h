#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QueryBuilder;

// How the store services reach the business's own store tables: reads filtered on the active
// business (the nil business when none is active, so they find nothing), inserts stamped with
// the business and the user.
class StoreScope {
public:
    static inline const QString notLoggedIn = QStringLiteral("User not logged in");

    static QueryBuilder select(const QString &table, const QString &columns = QStringLiteral("*"));
    static QJsonObject stamped(QJsonObject row);
    // The rows a write answered; a row the rules hide changes nothing without an error.
    static int rowCount(const QJsonValue &rows);
};
