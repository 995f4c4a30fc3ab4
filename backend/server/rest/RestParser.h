#pragma once

#include "HttpTypes.h"
#include "RestRequest.h"

#include <QList>
#include <QPair>
#include <QString>

// Turns an HTTP request to /rest/v1/ into a RestRequest, refusing what does not parse
// (ApiError "PGRST100"). It knows nothing of the database: names stay request text.
class RestParser {
public:
    // `subPath` is what follows "/rest/v1/": "<table>" or "rpc/<function>".
    static RestRequest parse(const HttpRequest &request);

    // The query of a request as the hosted backend reads it: '+' is a space, then %-decoding.
    static QList<QPair<QString, QString>> decodeQuery(const QByteArray &rawQuery);

    static QList<RestSelectItem> parseSelect(const QString &text);
    // One "column=op.value" filter.
    static RestCondition parseFilter(const QString &column, const QString &value);
    // "or=(...)" / "and=(...)", negated for "not.or" / "not.and".
    static RestCondition parseLogic(bool isOr, bool negated, const QString &value);
    static QList<RestOrderTerm> parseOrder(const QString &text);
    static RestPreferences parsePreferences(const QList<QByteArray> &preferHeaders);
    static bool isReservedKey(const QString &key);
};
