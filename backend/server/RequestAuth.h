#pragma once

#include "HttpTypes.h"
#include "Settings.h"

#include <QJsonObject>
#include <optional>

// Who a request speaks for: the database role and the claims that row-level security reads.
struct RequestAuth {
    QByteArray role = "anon";
    QJsonObject claims{{"role", "anon"}};
    QString userId;      // "sub" of a signed-in user's token
    QString sessionId;

    bool isSignedIn() const { return !userId.isEmpty(); }
    QByteArray claimsJson() const;

    enum class Problem { None, MissingKey, BadKey, BadToken, ExpiredToken };

    // Reads the publishable key (header "apikey" or query parameter) and the bearer token.
    // A bearer equal to the publishable key, or none, is the anonymous role.
    static RequestAuth resolve(const HttpRequest &request, const Settings &settings, Problem *problem);
    // The REST interface's answer for a problem (401 with the interface's code).
    static HttpResponse restProblem(Problem problem);
};
