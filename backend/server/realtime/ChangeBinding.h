#pragma once

#include "ChangeFilter.h"

#include <QString>

// One table-change subscription of a joined channel, as the client asked for it: the server
// echoes event, schema, table and filter text back unchanged with its id.
struct ChangeBinding {
    qint64 id = 0;
    QString event;        // "*", "INSERT", "UPDATE" or "DELETE" as sent
    QString schema;
    QString table;
    QString filterText;   // empty when the client sent no filter
    ChangeFilter filter;

    bool wantsEvent(const QString &type) const
    {
        return event == QLatin1String("*") || event.compare(type, Qt::CaseInsensitive) == 0;
    }
};
