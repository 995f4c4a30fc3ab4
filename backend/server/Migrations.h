#pragma once

#include <QString>
#include <QStringList>

class PgConnection;

// Brings a database up to the SQL folder in two steps, several servers starting at once taking
// turns through an advisory lock:
//  - the numbered files ("0001_roles.sql", ...): tables, columns, indexes, grants on tables and
//    data changes, applied in order, each once and in its own transaction, and recorded in
//    zentu_meta.migrations;
//  - then the files of domains/ ("01_auth.sql", ...) in name order: functions, views, triggers
//    and policies, each written once as it is now, all in one transaction. They replace what
//    they define, so applying them twice changes nothing; a start applies them whenever they
//    differ from the ones applied last (a digest in zentu_meta.domain_files) or a migration ran.
namespace Migrations {

QStringList pending(PgConnection &connection, const QString &sqlDir);
// Applies the pending migrations, then the domain files. Answers the migrations applied now;
// throws PgError or std::runtime_error on failure.
QStringList apply(PgConnection &connection, const QString &sqlDir);
// Applies only the migrations up to and including `lastVersion` (e.g. "0150"), without the
// domain files: a database as an older release left it, for upgrade checks.
QStringList applyUpTo(PgConnection &connection, const QString &sqlDir, const QString &lastVersion);
// Applies the domain files alone, whatever was applied before; answers their names.
QStringList applyDomains(PgConnection &connection, const QString &sqlDir);

} // namespace Migrations
