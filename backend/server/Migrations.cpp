/*
 * Applies SQL files to a database and records there what was applied. Numbered migrations are
 * compared by name with the recorded versions and the missing ones run one by one; domain files
 * are run as a set, judged by one digest over them all. The applying entry points do their work
 * inside locked(), so the state they read cannot be changed by another server taking the same lock
 * before they act on it.
 */
#include "Migrations.h"

#include "PgConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace Migrations {
namespace {

// Servers exclude each other only while they use the same number; changing it would let an old and
// a new release migrate at once.
constexpr qint64 kLockKey = 7340213;

QStringList migrationFiles(const QString &sqlDir)
{
    // Four digits of fixed width make name order the same as numeric order. A file that does not
    // fit, such as "12_fix.sql", is passed over without a word.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}_[A-Za-z0-9_]+\\.sql$"));
    QStringList files;
    for (const QString &name : QDir(sqlDir).entryList({"*.sql"}, QDir::Files, QDir::Name))
        if (pattern.match(name).hasMatch())
            files << name;
    // A wrong folder would otherwise look like a database with nothing left to apply.
    if (files.isEmpty())
        throw std::runtime_error(("no migrations found in " + sqlDir).toStdString());
    return files;
}

// Unlike the migrations, an empty or absent domains folder is no error and gives an empty list.
QStringList domainFiles(const QString &sqlDir)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{2}_[A-Za-z0-9_]+\\.sql$"));
    QStringList files;
    for (const QString &name : QDir(sqlDir + "/domains").entryList({"*.sql"}, QDir::Files, QDir::Name))
        if (pattern.match(name).hasMatch())
            files << name;
    return files;
}

QByteArray readFile(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + source.fileName()).toStdString());
    return source.readAll();
}

void runScript(PgConnection &connection, const QString &file, const QByteArray &sql)
{
    try {
        connection.execScript(sql);
    } catch (const PgError &error) {
        // Keeps the SQL state, detail and hint, and puts the file's name before the message.
        throw PgError(error.sqlState, file + ": " + error.message, error.detail, error.hint);
    }
}

// Creates its schema and table first, so a new database reads as having nothing applied.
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
    // "0001_roles.sql" is recorded as "0001_roles": renaming an applied file makes it pending
    // again.
    return file.section('.', 0, 0);
}

QStringList applyMigrations(PgConnection &connection, const QString &sqlDir, const QString &lastVersion)
{
    QStringList done;
    for (const QString &file : pending(connection, sqlDir)) {
        // Compares only as many characters as the bound has: with "0150", "0150_x.sql" still runs
        // and "0151_y.sql" ends the loop. An empty bound lets all files through.
        if (!lastVersion.isEmpty() && file.left(lastVersion.size()) > lastVersion)
            break;
        const QByteArray sql = readFile(QDir(sqlDir).filePath(file));
        // The script and its record share a transaction, so neither stands without the other.
        // Migrations finished before a failure stay applied, and the next run goes on after them.
        connection.transaction([&] {
            runScript(connection, file, sql);
            connection.exec("INSERT INTO zentu_meta.migrations(version) VALUES ($1)", {versionOf(file).toUtf8()});
        });
        done << file;
    }
    return done;
}

// The domain files as they are now, named and in order, with a digest of them all.
struct DomainFiles {
    QList<QPair<QString, QByteArray>> files;
    QByteArray digest;
};

DomainFiles readDomainFiles(const QString &sqlDir)
{
    DomainFiles domains;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : domainFiles(sqlDir)) {
        const QByteArray sql = readFile(QDir(sqlDir).filePath("domains/" + name));
        // Name and size mark where each file begins, so a rename, or text moved from one file to
        // the next, changes the digest too.
        hash.addData(name.toUtf8() + '\n' + QByteArray::number(sql.size()) + '\n' + sql);
        domains.files.append({name, sql});
    }
    domains.digest = hash.result().toHex();
    return domains;
}

QByteArray appliedDigest(PgConnection &connection)
{
    connection.exec("CREATE TABLE IF NOT EXISTS zentu_meta.domain_files ("
                    " digest text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())");
    const PgResult rows = connection.exec("SELECT digest FROM zentu_meta.domain_files");
    // No row, or more than one, answers empty, which never equals a digest of 64 hex digits, so
    // the domain files are applied again.
    return rows.rows() == 1 ? rows.value(0, 0) : QByteArray();
}

QStringList applyDomainFiles(PgConnection &connection, const DomainFiles &domains)
{
    QStringList names;
    connection.transaction([&] {
        // A function may call one defined further on; each body is checked when it first runs,
        // and the test suite runs them all.
        connection.exec("SET LOCAL check_function_bodies = off");
        // "does not exist, skipping" for each DROP ... IF EXISTS of a new database says nothing.
        connection.exec("SET LOCAL client_min_messages = warning");
        for (const auto &[name, sql] : domains.files) {
            runScript(connection, "domains/" + name, sql);
            names << name;
        }
        // Leaves a single row, as appliedDigest() expects, and commits with the scripts it
        // describes.
        connection.exec("DELETE FROM zentu_meta.domain_files");
        connection.exec("INSERT INTO zentu_meta.domain_files(digest) VALUES ($1)", {domains.digest});
    });
    return names;
}

// Holds the lock around `work` and passes on its result. The lock belongs to the session, not to a
// transaction, as `work` commits several; it must therefore be released by hand, on the failing
// path as well.
template <typename Work>
auto locked(PgConnection &connection, Work &&work)
{
    connection.exec("SELECT pg_advisory_lock($1)", {QByteArray::number(kLockKey)});
    try {
        auto result = work();
        connection.exec("SELECT pg_advisory_unlock($1)", {QByteArray::number(kLockKey)});
        return result;
    } catch (...) {
        connection.exec("SELECT pg_advisory_unlock($1)", {QByteArray::number(kLockKey)});
        throw;
    }
}

} // namespace

// Takes no lock itself, and creates the bookkeeping table if it is absent, even when a caller only
// asks.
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
    return locked(connection, [&] {
        const QStringList done = applyMigrations(connection, sqlDir, {});
        // Replacing the functions, triggers and policies locks the tables they belong to, which
        // requests of running servers hold too: a start that brings nothing new leaves them be.
        const DomainFiles domains = readDomainFiles(sqlDir);
        const QByteArray applied = appliedDigest(connection);
        // A migration that ran forces the domain files even under an equal digest, since it may
        // have altered or dropped what they define.
        if (!done.isEmpty() || applied != domains.digest)
            applyDomainFiles(connection, domains);
        return done;
    });
}

QStringList applyUpTo(PgConnection &connection, const QString &sqlDir, const QString &lastVersion)
{
    return locked(connection, [&] { return applyMigrations(connection, sqlDir, lastVersion); });
}

QStringList applyDomains(PgConnection &connection, const QString &sqlDir)
{
    return locked(connection, [&] {
        appliedVersions(connection); // makes the schema zentu_meta
        // Called for the table it creates, which applyDomainFiles() writes to; the digest itself
        // is ignored, so the files run even when unchanged.
        appliedDigest(connection);
        return applyDomainFiles(connection, readDomainFiles(sqlDir));
    });
}

} // namespace Migrations
