#pragma once

#include "BackendClient.h"
#include "TypedReply.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The one entry to the backend's database: queries on tables of schema "public" and calls of
// database functions. Nothing is added to what the caller builds; errors pass on unchanged.
class SupabaseDb {
public:
    static QueryBuilder from(const QString &table);
    static QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params = {});
    // The reply checked to be of type T (QJsonObject, QJsonArray, bool, double, QString, void...).
    template <typename T>
    static QCoro::Task<T> rpcAs(QString name, QJsonObject params = {})
    {
        return replyAs<T>(rpc(std::move(name), std::move(params)));
    }
};
