#pragma once

#include <QStringList>

class PgConnection;

// The schema of the connected database as sorted lines "kind<TAB>name<TAB>definition"
// (SchemaCatalogue.sql): functions with their text and rights, views, triggers, policies,
// tables, columns, constraints, indexes, grants, publication members and event triggers.
QStringList schemaCatalogue(PgConnection &connection);

// The lines only one side has, each marked "-" (left) or "+" (right), at most `limit` of them.
QStringList catalogueDifferences(const QStringList &left, const QStringList &right, int limit = 20);
