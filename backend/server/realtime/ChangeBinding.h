#pragma once

#include "ChangeFilter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One table-change subscription of a joined channel, as the client asked for it: the server
// echoes event, schema, table and filter back unchanged with its id. The table may be left
// out (every published table of the schema) and the schema may be "*" (every schema).
struct ChangeBinding {
    qint64 id = 0;
    QString event;        // "*", "INSERT", "UPDATE" or "DELETE" as sent
    QString schema;
    QString table;        // empty or "*" for every table
    QString filterText;   // empty when the client sent no filter
    ChangeFilter filter;
    QByteArray filterJson;   // the filter as the database reads it: a compact JSON array
    QStringList select;   // the columns asked for; empty for all

    bool wantsEvent(const QString &type) const
    {
        return event == QLatin1String("*") || event.compare(type, Qt::CaseInsensitive) == 0;
    }
    bool coversTable(const QString &changeSchema, const QString &changeTable) const
    {
        return (schema == QLatin1String("*") || schema == changeSchema) &&
               (table.isEmpty() || table == QLatin1String("*") || table == changeTable);
    }
    QJsonObject echo() const
    {
        QJsonObject object{{"id", id}, {"event", event}, {"schema", schema}};
        if (!table.isEmpty())
            object.insert("table", table);
        if (!filterText.isEmpty())
            object.insert("filter", filterText);
        return object;
    }
};
