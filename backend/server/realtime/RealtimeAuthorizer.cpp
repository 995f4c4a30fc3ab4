#include "RealtimeAuthorizer.h"

#include "PgConnection.h"

#include <QJsonDocument>

QString RealtimeAuthorizer::check(PgConnection &connection, const QJsonObject &claims, const QString &name,
                                  bool isPrivate, const QList<ChangeBinding> &bindings)
{
    const QByteArray claimsJson = QJsonDocument(claims).toJson(QJsonDocument::Compact);
    const PgResult topic = connection.exec("SELECT realtime.authorize_topic($1::jsonb, $2, $3::boolean)",
                                           {claimsJson, name.toUtf8(), QByteArray(isPrivate ? "true" : "false")});
    if (!topic.isNull(0, 0))
        return topic.text(0, 0);
    for (const ChangeBinding &binding : bindings) {
        const PgParam column = binding.filter.isEmpty() ? PgParam() : PgParam(binding.filter.column.toUtf8());
        const PgParam value = binding.filter.isEmpty() ? PgParam() : PgParam(binding.filter.value.toUtf8());
        const PgResult changes = connection.exec("SELECT realtime.authorize_changes($1::jsonb, $2, $3, $4, $5)",
                                                 {claimsJson, binding.schema.toUtf8(), binding.table.toUtf8(), column,
                                                  value});
        if (!changes.isNull(0, 0))
            return changes.text(0, 0);
    }
    return {};
}
