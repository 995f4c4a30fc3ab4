/*
 * Reads the migration files as text and collects the table names of their CREATE TABLE statements,
 * so the list follows the SQL sources and not whatever a shared database holds.
 */
#include "Catalogue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QStringList applicationTables()
{
    static const QRegularExpression create(
        QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(?:(\\w+)\\.)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    const QDir dir(QStringLiteral(ZENTU_SOURCE_DIR "/backend/sql"));
    for (const QString &name : dir.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = create.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // An unqualified name counts as public, and lower case matches how PostgreSQL folds
            // unquoted names: "CREATE TABLE Items" gives "public.items".
            const QString table = (match.captured(1).isEmpty() ? QStringLiteral("public") : match.captured(1).toLower())
                                  + '.' + match.captured(2).toLower();
            // A table created in several files is listed once.
            if (!tables.contains(table))
                tables << table;
        }
    }
    return tables;
}

QByteArray applicationTablesArray()
{
    return '{' + applicationTables().join(',').toUtf8() + '}';
}
