#pragma once

#include <QByteArray>
#include <QStringList>

// The tables the migrations in backend/sql create, as "schema.table". Other tests add tables of
// their own to the same database; the rules checked here are the application's.
QStringList applicationTables();

// The same as a text[] parameter.
QByteArray applicationTablesArray();
