/*
 * Answers everything under /auth/v1/ through one route handler, which checks the publishable key
 * and picks a step by path and method. A step is a plain function run on a database worker; what
 * it throws becomes an error answer in runStep or runMailStep. Steps that may mail leave the
 * message in a MailSlot, and a second stage sends it on a mail thread or withdraws the step's
 * work. Apart from requests, a timer sweeps out unverified accounts and old rate counts. Handler
 * and timer share one constant copy of the settings.
 */
#include "AuthRoutes.h"

#include "AuthContext.h"
#include "AuthError.h"
#include "AuthRequest.h"
#include "Database.h"
#include "EmailOtp.h"
#include "MailboxWriter.h"
#include "Mailer.h"
#include "HttpServer.h"
#include "PgConnection.h"
#include "SignedInUser.h"
#include "TokenGrants.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

using Step = HttpResponse (*)(PgConnection &, const AuthContext &, const HttpRequest &);

// Runs a step on a worker thread and turns its failures into the service's error answers.
QFuture<HttpResponse> runStep(Database &database, const AuthContext &context, const HttpRequest &request, Step step)
{
    // Context and request are copied into the work, because it runs on another thread and may
    // outlast the handler's own objects.
    return database.run([context, request, step](PgConnection &connection) {
        try {
            return step(connection, context, request);
        } catch (const AuthError &error) {
            return error.response();
        } catch (const PgError &error) {
            // The details go to the log only; the client gets a general message, since a database
            // error's text can reveal what the statement held.
            qWarning() << "auth: database error" << error.sqlState << error.message;
            return AuthError(500, "unexpected_failure", "Database error").response();
        }
    });
}

using MailStep = HttpResponse (*)(PgConnection &, const AuthContext &, const HttpRequest &, MailSlot &);

// Runs a step that may mail: its database work on a database worker, then the mail on a mail
// thread, so a slow mail server holds neither the event loop nor a database connection. When
// the mail cannot be handed over, the step's withdrawal runs and the request fails.
QFuture<HttpResponse> runMailStep(Database &database, const AuthContext &context, const HttpRequest &request,
                                  MailStep step)
{
    // Shared by the two stages: the step fills it on the database worker, then the continuation
    // reads it on the mail thread. It stays empty when the step has nothing to mail.
    auto mail = std::make_shared<MailSlot>();
    // Held as a pointer for the later stage, so the database must outlive requests still under
    // way.
    Database *db = &database;
    const Settings settings = context.settings;
    return database
        .run([context, request, step, mail](PgConnection &connection) {
            try {
                return step(connection, context, request, *mail);
            } catch (const AuthError &error) {
                // The step may have filled the slot before it threw. Without this the next stage
                // would send mail for a request that failed.
                mail->reset();
                return error.response();
            } catch (const PgError &error) {
                mail->reset();
                qWarning() << "auth: database error" << error.sqlState << error.message;
                return AuthError(500, "unexpected_failure", "Database error").response();
            }
        })
        .then(Mailer::pool(), [db, settings, mail](HttpResponse response) {
            // Nothing to send: the step's answer passes through, and so does an error answer,
            // whose slot was emptied above.
            if (!*mail)
                return response;
            try {
                // The step's answer is held back until this returns, so a client sees success only
                // once the mail is handed over.
                Mailer::send(settings, (*mail)->message);
                return response;
            } catch (const std::exception &error) {
                qWarning() << "auth: mail not sent:" << error.what();
                const auto withdraw = (*mail)->withdraw;
                // The step's own database work is already finished, so undoing it takes a new run.
                // The 204 is a marker: it comes back only if withdraw returned without throwing,
                // and another status means the withdrawal failed.
                const HttpResponse withdrawn = db->runNow([withdraw](PgConnection &connection) {
                    withdraw(connection);
                    return HttpResponse::empty(204);
                });
                // Only the state: an error's text may quote what the statement was given.
                if (withdrawn.status != 204)
                    qWarning() << "auth: what the unsent mail was for could not be withdrawn:" << withdrawn.status
                               << QJsonDocument::fromJson(withdrawn.body).object().value("code").toString();
                // The client gets the same failure whether or not the withdrawal worked, because
                // the mail was not sent either way.
                return AuthError(500, "unexpected_failure", (*mail)->failureMessage).response();
            }
        });
}

// Removes accounts whose code was never used, and their mail, every few minutes.
void startCleanup(HttpServer &server, Database &database, std::shared_ptr<const Settings> settings)
{
    // The server owns the timer, so the sweeps stop when the server is destroyed.
    auto *timer = new QTimer(&server);
    // Set while a sweep is under way, so one that takes longer than the interval is not joined by
    // a second. It is set and cleared on the timer's thread, since the continuation below names
    // the timer as its context; a plain bool is enough.
    auto running = std::make_shared<bool>(false);
    auto sweep = [&database, settings, running, timer] {
        if (*running)
            return;
        *running = true;
        database
            .run([settings](PgConnection &connection) {
                // The function answers one row for each account it removed; the first column is
                // what MailboxWriter needs to delete that account's mail. The database comes
                // first, so only removed accounts lose their files.
                const PgResult removed = connection.exec("SELECT auth.remove_unverified_accounts($1::integer)",
                                                         {QByteArray::number(settings->unverifiedAccountSeconds)});
                for (int row = 0; row < removed.rows(); ++row)
                    MailboxWriter::removeFor(settings->mailboxDir, removed.text(row, 0));
                // The longer window decides what is old: with windows of 300 and 3600 seconds it
                // passes 3600, so counts still running in the longer one are not dropped early.
                connection.exec("SELECT auth.forget_old_rate_limits($1::integer)",
                                {QByteArray::number(qMax(settings->otpRateWindowSeconds, settings->mailRateWindowSeconds))});
                return HttpResponse::empty(204);
            })
            .then(timer, [running](const HttpResponse &) { *running = false; });
    };
    QObject::connect(timer, &QTimer::timeout, timer, sweep);
    timer->start(settings->authCleanupSeconds * 1000);
    // The repeating timer fires only after a full interval, so this adds a first sweep as soon as
    // the event loop runs.
    QTimer::singleShot(0, timer, sweep);
}

// A fixed answer that does not read Settings: e-mail is offered, phone and SAML are not, and
// addresses are not confirmed automatically.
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
    // The copy is shared by the handler and the timer, so the caller's settings may go away after
    // install. The server and the database are captured by reference and must stay.
    auto shared = std::make_shared<const Settings>(settings);
    server.route("", "/auth/v1/", [&server, &database, shared](const HttpRequest &request) -> QFuture<HttpResponse> {
        const QString path = request.subPath;
        const QByteArray &method = request.method;

        // The address is the configured public one, or where we listen (known only once
        // listening); never a request's Host, which the client writes.
        AuthContext context{*shared, !shared->publicUrl.isEmpty()
                                         ? shared->publicUrl
                                         : QStringLiteral("http://%1:%2")
                                               .arg(shared->host)
                                               .arg(server.serverPorts().value(0, shared->port))};

        // The mailed link is opened in a browser, which sends no key.
        if (path == "verify" && method == "GET")
            return runStep(database, context, request, &EmailOtp::followLink);

        // Everything below this point needs the key, even settings and health. The mailed link has
        // to be matched above it.
        if (const auto problem = AuthRequest::keyProblem(request, *shared))
            return HttpServer::ready(*problem);

        // otp and the PUT on user go through runMailStep because they may mail; the other steps
        // have no MailSlot to fill.
        if (path == "otp" && method == "POST")
            return runMailStep(database, context, request, &EmailOtp::send);
        if (path == "verify" && method == "POST")
            return runStep(database, context, request, &EmailOtp::verify);
        if (path == "token" && method == "POST")
            return runStep(database, context, request, &TokenGrants::grant);
        if (path == "user" && method == "GET")
            return runStep(database, context, request, &SignedInUser::user);
        if (path == "user" && method == "PUT")
            return runMailStep(database, context, request, &SignedInUser::update);
        if (path == "logout" && method == "POST")
            return runStep(database, context, request, &SignedInUser::logout);
        if (path == "settings" && method == "GET")
            return HttpServer::ready(settingsReply());
        if (path == "health" && method == "GET")
            return HttpServer::ready(HttpResponse::json(
                200, QJsonObject{{"name", "zentu-auth"}, {"description", "Zentu's local authentication service"}}));
        // A known path with the wrong method ends here as well and answers 404, not 405. At most
        // 100 characters of the path are repeated in the message.
        return HttpServer::ready(AuthError(404, "not_found", "Not found: " + QString::fromLatin1(method) + " /auth/v1/" + path.left(100)).response());
    });
    startCleanup(server, database, shared);
}

} // namespace AuthRoutes
