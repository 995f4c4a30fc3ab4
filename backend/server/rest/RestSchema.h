#pragma once

#include "PgConnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A picture of what schema "public" offers the REST interface: tables and views with their
// columns, foreign keys between them, and functions. Request names are looked up here and
// only names found here ever reach SQL, quoted.

struct RestColumn {
    QString name;
    QString type;               // as format_type writes it
    QString defaultExpression;  // the catalogue's own default expression; empty when none
    bool identity = false;      // GENERATED ... AS IDENTITY: its default is the next number
    bool generated = false;     // GENERATED ALWAYS AS (...) STORED: never written
};

struct RestTable {
    QString name;
    QList<RestColumn> columns;
    QStringList primaryKey;
    QList<QStringList> uniqueKeys;  // primary key and unique constraints or plain unique indexes

    // True when `columns` (in any order) are a unique key: at most one row per value.
    bool isUnique(const QStringList &columns) const;

    const RestColumn *column(const QString &name) const;
    QStringList columnNames() const;
};

struct RestForeignKey {
    QString name;
    QString table;              // the table holding the key
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

struct RestFunction {
    enum class Returns { Scalar, Composite, Void };
    struct Argument {
        QString name;
        QString type;
        bool hasDefault = false;
    };
    QString name;
    QByteArray oid;
    QByteArray version;         // xmin of its catalogue row: changes when it is redefined
    QList<Argument> arguments;  // input arguments, in order
    Returns returns = Returns::Scalar;
    bool returnsSet = false;
    bool isVolatile = true;
    QStringList outColumns;     // the columns of a composite result
    QString resultTable;        // the table of "public" whose rows it returns, for embedding

    const Argument *argument(const QString &name) const;
};

class RestSchema {
public:
    // Reads the picture from the catalogue.
    static RestSchema load(PgConnection &connection);
    // A cheap summary that changes whenever a table, column, key or function of "public" changes.
    static QByteArray fingerprint(PgConnection &connection);

    const RestTable *table(const QString &name) const;
    QList<const RestFunction *> functions(const QString &name) const;
    const QList<RestForeignKey> &foreignKeys() const { return m_foreignKeys; }
    const QByteArray &version() const { return m_version; }

    void addTable(RestTable table) { m_tables.insert(table.name, std::move(table)); }
    void addForeignKey(RestForeignKey key) { m_foreignKeys.append(std::move(key)); }
    void addFunction(RestFunction function) { m_functions.insert(function.name, std::move(function)); }

private:
    QHash<QString, RestTable> m_tables;
    QList<RestForeignKey> m_foreignKeys;
    QMultiHash<QString, RestFunction> m_functions;
    QByteArray m_version;
};
