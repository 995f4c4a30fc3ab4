/*
 * Puts the questions about a token's claims to two database functions and turns their answers into
 * rights and refusals. checkJoin() asks topicRights() first, when the topic is checked, and then
 * about each change binding, stopping at the first refusal. A right that is missing from the
 * answer counts as not granted.
 */
#include "RealtimeAuthorizer.h"

#include "PgConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

const QStringList RealtimeAuthorizer::kAllRights{"broadcast_read", "broadcast_write", "presence_read",
                                                 "presence_write"};

QString RealtimeAuthorizer::unreadableTopic(const QString &name)
{
    return QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1").arg(name);
}

RealtimeAuthorizer::JoinVerdict RealtimeAuthorizer::checkJoin(PgConnection &connection, const QJsonObject &claims,
                                                              const QString &name, bool checked,
                                                              const QList<ChangeBinding> &bindings)
{
    JoinVerdict verdict;
    if (checked) {
        // One check goes in, so the first answer is its own. All four rights are asked for,
        // although reading either kind is enough to join, because the verdict hands them to the
        // channel.
        verdict.rights = topicRights(connection, name, {}, {{claims, kAllRights}}).value(0);
        if (!verdict.rights.contains("broadcast_read") && !verdict.rights.contains("presence_read")) {
            verdict.refusal = unreadableTopic(name);
            return verdict;
        }
    }
    const QByteArray claimsJson = QJsonDocument(claims).toJson(QJsonDocument::Compact);
    for (const ChangeBinding &binding : bindings) {
        const QByteArray filters = QJsonDocument(binding.filter.toJson()).toJson(QJsonDocument::Compact);
        const QByteArray select = QJsonDocument(QJsonArray::fromStringList(binding.select)).toJson(QJsonDocument::Compact);
        const PgResult result = connection.exec(
            "SELECT realtime.check_subscription($1::jsonb, $2, $3, $4::jsonb, $5::jsonb)",
            {claimsJson, binding.schema.toUtf8(), binding.table.toUtf8(), filters, select});
        // SQL null means allowed; a text is the reason for the refusal.
        if (!result.isNull(0, 0)) {
            verdict.refusal = result.text(0, 0);
            return verdict;
        }
    }
    return verdict;
}

QList<QStringList> RealtimeAuthorizer::topicRights(PgConnection &connection, const QString &name,
                                                   const QString &event, const QList<RightsCheck> &checks)
{
    QJsonArray request;
    for (const RightsCheck &check : checks)
        request.append(QJsonObject{{"claims", check.claims}, {"need", QJsonArray::fromStringList(check.need)}});
    // SET LOCAL lasts until the transaction ends, so the limit does not stay on a connection that
    // is used again.
    const PgResult result = connection.transaction([&] {
        // A row policy that runs away costs its own check, not the server.
        connection.exec("SET LOCAL statement_timeout = '10s'");
        return connection.exec("SELECT realtime.topic_rights($1, $2, $3::jsonb)::text",
                               {name.toUtf8(), event.isEmpty() ? PgParam() : PgParam(event.toUtf8()),
                                QJsonDocument(request).toJson(QJsonDocument::Compact)});
    });
    QList<QStringList> answers;
    for (const QJsonValue &granted : QJsonDocument::fromJson(result.value(0, 0)).array()) {
        QStringList rights;
        for (const QJsonValue &right : granted.toArray())
            rights << right.toString();
        answers << rights;
    }
    // An answer that is short or is not JSON is filled up with empty lists, so callers can index
    // by check: three checks and one answer give two without rights.
    while (answers.size() < checks.size())
        answers << QStringList();
    return answers;
}
