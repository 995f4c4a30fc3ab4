/*
 * Reads a database's schema as text lines and compares two such lists, so that schemas built in
 * different ways can be checked against each other.
 */
#include "SchemaCatalogue.h"

#include "PgConnection.h"

#include <QFile>
#include <QSet>

QStringList schemaCatalogue(PgConnection &connection)
{
    QFile file(QStringLiteral(ZENTU_SOURCE_DIR "/tests/backend/schema/SchemaCatalogue.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read SchemaCatalogue.sql");
    const PgResult rows = connection.exec(file.readAll());
    QStringList lines;
    for (int i = 0; i < rows.rows(); ++i)
        lines << rows.text(i, 0) + '\t' + rows.text(i, 1) + '\t' + rows.text(i, 2);
    return lines;
}

// Each line is looked up in a set of the other side, so a different position is no difference. The
// left side uses up the limit first: with 20 lines found only there, no "+" line appears.
QStringList catalogueDifferences(const QStringList &left, const QStringList &right, int limit)
{
    const QSet<QString> leftSet(left.begin(), left.end());
    const QSet<QString> rightSet(right.begin(), right.end());
    QStringList differences;
    for (const QString &line : left)
        if (!rightSet.contains(line) && differences.size() < limit)
            differences << "- " + line.left(400);
    for (const QString &line : right)
        if (!leftSet.contains(line) && differences.size() < limit)
            differences << "+ " + line.left(400);
    return differences;
}
