/*
 * Reads requests and builds answers. Lookups walk the request's lists from the front and answer
 * the first match, or an empty value if there is none; the builders all return an HttpResponse by
 * value, the JSON ones ending in rawJson().
 */
#include "HttpTypes.h"

#include <QJsonObject>

QByteArray HttpRequest::header(QByteArrayView lowerName) const
{
    // The comparison is exact on bytes, so a name passed with capitals, such as "Content-Type",
    // finds nothing.
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

QList<QByteArray> HttpRequest::headerValues(QByteArrayView lowerName) const
{
    QList<QByteArray> values;
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            values.append(value);
    return values;
}

QString HttpRequest::queryValue(const QString &name) const
{
    // With "a=1&a=2" this answers "1". A key sent without a value also reads as empty; hasQuery()
    // tells that from an absent one.
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return {};
}

bool HttpRequest::hasQuery(const QString &name) const
{
    for (const auto &item : query)
        if (item.first == name)
            return true;
    return false;
}

HttpResponse HttpResponse::json(int status, const QJsonDocument &document)
{
    return rawJson(status, document.toJson(QJsonDocument::Compact));
}

HttpResponse HttpResponse::json(int status, const QJsonObject &object)
{
    return json(status, QJsonDocument(object));
}

HttpResponse HttpResponse::rawJson(int status, const QByteArray &json)
{
    HttpResponse response;
    response.status = status;
    response.body = json;
    // Literals: no allocation for the header of every JSON answer.
    response.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    return response;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    // Replacing instead of appending keeps a second Content-Type from joining the one rawJson()
    // set.
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}
