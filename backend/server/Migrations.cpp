#include "Migrations.h"

#include "PgConnection.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace Migrations {
namespace {

constexpr qint64 kLockKey = 7340213;

QStringList migrationFiles(const QString &sqlDir)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}_[A-Za-z0-9_]+\\.sql$"));
    QStringList files;
    for (const QString &name : QDir(sqlDir).entryList({"*.sql"}, QDir::Files, QDir::Name))
        if (pattern.match(name).hasMatch())
            files << name;
    if (files.isEmpty())
        throw std::runtime_error(("no migrations found in " + sqlDir).toStdString());
    return files;
}

QSet<QString> appliedVersions(PgConnection &connection)
{
    connection.exec("CREATE SCHEMA IF NOT EXISTS zentu_meta");
    connection.exec("CREATE TABLE IF NOT EXISTS zentu_meta.migrations ("
                    " version text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
    QSet<QString> applied;
    const PgResult rows = connection.exec("SELECT version FROM zentu_meta.migrations");
    for (int i = 0; i < rows.rows(); ++i)
        applied.insert(rows.text(i, 0));
    return applied;
}

QString versionOf(const QString &file)
{
    return file.section('.', 0, 0);
}

} // namespace

QStringList pending(PgConnection &connection, const QString &sqlDir)
{
    const QSet<QString> applied = appliedVersions(connection);
    QStringList result;
    for (const QString &file : migrationFiles(sqlDir))
        if (!applied.contains(versionOf(file)))
            result << file;
    return result;
}

QStringList apply(PgConnection &connection, const QString &sqlDir)
{
    connection.exec("SELECT pg_advisory_lock($1)", {QByteArray::number(kLockKey)});
    QStringList done;
    try {
        for (const QString &file : pending(connection, sqlDir)) {
            QFile source(QDir(sqlDir).filePath(file));
            if (!source.open(QIODevice::ReadOnly))
                throw std::runtime_error(("cannot read " + source.fileName()).toStdString());
            const QByteArray sql = source.readAll();
            connection.transaction([&] {
                try {
                    connection.execScript(sql);
                } catch (const PgError &error) {
                    throw PgError(error.sqlState, file + ": " + error.message, error.detail, error.hint);
                }
                connection.exec("INSERT INTO zentu_meta.migrations(version) VALUES ($1)", {versionOf(file).toUtf8()});
            });
            done << file;
        }
    } catch (...) {
        connection.exec("SELECT pg_advisory_unlock($1)", {QByteArray::number(kLockKey)});
        throw;
    }
    connection.exec("SELECT pg_advisory_unlock($1)", {QByteArray::number(kLockKey)});
    return done;
}

} // namespace Migrations
