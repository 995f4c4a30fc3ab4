#include "AuthRoutes.h"

#include "AuthContext.h"
#include "AuthError.h"
#include "AuthRequest.h"
#include "Database.h"
#include "EmailOtp.h"
#include "HttpServer.h"
#include "PgConnection.h"
#include "SignedInUser.h"
#include "TokenGrants.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

using Step = HttpResponse (*)(PgConnection &, const AuthContext &, const HttpRequest &);

// Runs a step on a worker thread and turns its failures into the service's error answers.
QFuture<HttpResponse> runStep(Database &database, const AuthContext &context, const HttpRequest &request, Step step)
{
    return database.run([context, request, step](PgConnection &connection) {
        try {
            return step(connection, context, request);
        } catch (const AuthError &error) {
            return error.response();
        } catch (const PgError &error) {
            qWarning() << "auth: database error" << error.sqlState << error.message;
            return AuthError(500, "unexpected_failure", "Database error").response();
        }
    });
}

HttpResponse settingsReply()
{
    return HttpResponse::json(200, QJsonObject{
        {"external", QJsonObject{{"email", true}, {"phone", false}}},
        {"disable_signup", false},
        {"mailer_autoconfirm", false},
        {"phone_autoconfirm", false},
        {"sms_provider", ""},
        {"saml_enabled", false},
    });
}

} // namespace

namespace AuthRoutes {

void install(HttpServer &server, Database &database, const Settings &settings)
{
    auto shared = std::make_shared<const Settings>(settings);
    server.route("", "/auth/v1/", [&server, &database, shared](const HttpRequest &request) -> QFuture<HttpResponse> {
        const QString path = request.subPath;
        const QByteArray &method = request.method;

        // The address is where we listen, known only once listening, never a request's Host.
        AuthContext context{*shared, QStringLiteral("http://%1:%2")
                                         .arg(shared->host)
                                         .arg(server.serverPorts().value(0, shared->port))};

        // The mailed link is opened in a browser, which sends no key.
        if (path == "verify" && method == "GET")
            return runStep(database, context, request, &EmailOtp::followLink);

        if (const auto problem = AuthRequest::keyProblem(request, *shared))
            return HttpServer::ready(*problem);

        if (path == "otp" && method == "POST")
            return runStep(database, context, request, &EmailOtp::send);
        if (path == "verify" && method == "POST")
            return runStep(database, context, request, &EmailOtp::verify);
        if (path == "token" && method == "POST")
            return runStep(database, context, request, &TokenGrants::grant);
        if (path == "user" && method == "GET")
            return runStep(database, context, request, &SignedInUser::user);
        if (path == "logout" && method == "POST")
            return runStep(database, context, request, &SignedInUser::logout);
        if (path == "settings" && method == "GET")
            return HttpServer::ready(settingsReply());
        if (path == "health" && method == "GET")
            return HttpServer::ready(HttpResponse::json(
                200, QJsonObject{{"name", "zentu-auth"}, {"description", "Zentu's local authentication service"}}));
        return HttpServer::ready(AuthError(404, "not_found", "Not found: " + QString::fromLatin1(method) + " /auth/v1/" + path.left(100)).response());
    });
}

} // namespace AuthRoutes
