#pragma once

#include <QString>
#include <QStringList>

class PgConnection;

// Applies the numbered files of the SQL folder ("0001_roles.sql", ...) in order, each once,
// each in its own transaction, and records them in zentu_meta.migrations. Several servers
// starting at once take turns through an advisory lock.
namespace Migrations {

QStringList pending(PgConnection &connection, const QString &sqlDir);
// Answers the versions applied now; throws PgError or std::runtime_error on failure.
QStringList apply(PgConnection &connection, const QString &sqlDir);

} // namespace Migrations
