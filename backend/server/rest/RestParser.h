#pragma once

#include "HttpTypes.h"
#include "RestRequest.h"

#include <QList>
#include <QPair>
#include <QString>

// Turns an HTTP request to /rest/v1/ into a RestRequest: the query (through RestGrammar), the
// headers and the JSON body (through RestJsonScan), refusing what does not parse or exceeds
// RestLimits. It knows nothing of the database: names stay request text.
class RestParser {
public:
    // `subPath` is what follows "/rest/v1/": "<table>" or "rpc/<function>".
    static RestRequest parse(const HttpRequest &request);

    // The query of a request as the hosted backend reads it: '+' is a space, then %-decoding.
    static QList<QPair<QString, QString>> decodeQuery(const QByteArray &rawQuery);
    static RestPreferences parsePreferences(const QList<QByteArray> &preferHeaders);
    // The answer's media type from an Accept header (ApiError "PGRST107" when none is served).
    static RestMedia parseAccept(const QByteArray &accept);
    // A JSON body; ApiError "PGRST102" when it is not JSON.
    static RestPayload parsePayload(const QByteArray &body);
};
