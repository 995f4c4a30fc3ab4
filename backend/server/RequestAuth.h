#pragma once

#include "HttpTypes.h"
#include "Jwt.h"
#include "Settings.h"

#include <QJsonObject>
#include <optional>

// Who a request speaks for: the database role and the claims that row-level security reads.
struct RequestAuth {
    // The anonymous defaults are shared, not built anew for every request.
    QByteArray role = QByteArrayLiteral("anon");
    QJsonObject claims = anonClaims();
    QString userId;      // "sub" of a signed-in user's token
    QString sessionId;
    Jwt::Verified tokenCheck;  // why the bearer was refused, for the answer's wording

    bool isSignedIn() const { return !userId.isEmpty(); }
    // The claims as compact JSON, the text the database reads them from. Written once per
    // token (kept per thread, keyed by the whole token), not once per request.
    const QByteArray &claimsJson() const { return m_claimsJson; }

    enum class Problem { None, MissingKey, BadKey, BadToken, ExpiredToken };

    // Reads the publishable key (header "apikey" or query parameter) and the bearer token.
    // The key is required, as the hosted gateway requires it, even beside a valid bearer. A
    // bearer equal to the publishable key, or none, is the anonymous role. A refused bearer
    // leaves its reason in `tokenCheck` of the answer.
    static RequestAuth resolve(const HttpRequest &request, const Settings &settings, Problem *problem);
    // The REST interface's answer for a problem (401 with the interface's code).
    static HttpResponse restProblem(Problem problem, const Jwt::Verified &tokenCheck = {});

private:
    QByteArray m_claimsJson = anonClaimsJson();
    static const QByteArray &anonClaimsJson();
    static const QJsonObject &anonClaims();
    static QByteArray claimsJsonFor(const QByteArray &token, const QJsonObject &claims);
};
