/*
 * Holds the signed-in session and keeps its tokens fresh. Every way of signing in ends in
 * setSession(), which stores the session, arms the refresh timer and reports the change;
 * clearSession() drops it from memory and store. The timer leads through refreshInBackground() to
 * refreshSession(), where callers share one running request by way of m_refreshing, m_refreshError
 * and the refreshFinished signal. The client may be deleted while a coroutine waits for an answer,
 * so code that touches members after a co_await checks a QPointer first.
 */
#include "AuthClient.h"

#include "BackendClient.h"
#include "BackendError.h"
#include "Pkce.h"
#include "SessionStore.h"

#include <QDateTime>
#include <algorithm>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

namespace {

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

QByteArray jsonBody(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A body that is not a JSON object gives an empty object; callers that need a session then find it
// invalid.
QJsonObject jsonObject(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

// Status 0 means that no HTTP answer came, and the network's message is carried instead.
// isRetryable() relies on that 0.
BackendError failure(const HttpAnswer &answer)
{
    if (answer.status == 0)
        return BackendError(0, QString(), answer.networkError);
    return BackendError::fromReply(answer.status, answer.body);
}

// A refresh that failed for want of an answer (or a server fault) may be tried again later;
// a refused refresh token ends the session.
bool isRetryable(const BackendError &error) { return error.status() == 0 || error.status() >= 500; }

} // namespace

// The timer is wired before the stored session is restored, because restoring may arm it. A stored
// token that is about to expire starts a request from in here, so `backend` must already be able
// to send.
AuthClient::AuthClient(BackendClient *backend, const BackendOptions &options, QObject *parent)
    : QObject(parent), m_backend(backend), m_options(options),
      m_store(std::make_unique<SessionStore>(options.storageKey, options.settingsFile))
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::refreshInBackground);
    restoreStoredSession();
}

// Defined here, where SessionStore is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
AuthClient::~AuthClient() = default;

std::optional<AuthUser> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// Does not look at the expiry; validSession() is the call that renews an ageing token first.
QString AuthClient::bearerToken() const
{
    return m_session ? m_session->accessToken : m_backend->publishableKey();
}

// A lifetime of 3600 s gives 60, 120 s gives 30, and 2 s gives 1, as the lower bound keeps the
// margin above zero. An unknown lifetime (0 or less) gets 60.
qint64 AuthClient::refreshMargin(qint64 expiresIn)
{
    // A minute before expiry for ordinary lifetimes, a quarter of the lifetime for short ones.
    if (expiresIn <= 0)
        return 60;
    return std::clamp<qint64>(expiresIn / 4, 1, 60);
}

// Uses the publishable key even while somebody is signed in, so a refresh does not depend on the
// access token it is to replace.
QList<QPair<QByteArray, QByteArray>> AuthClient::anonymousHeaders() const
{
    return {{"Content-Type", "application/json"},
            {"Authorization", "Bearer " + m_backend->publishableKey().toUtf8()}};
}

// The parameters are taken by value: the coroutine's frame then owns them while it is suspended,
// whatever becomes of the caller's.
QCoro::Task<HttpAnswer> AuthClient::postAnonymous(QUrl url, QJsonObject body)
{
    HttpExchange exchange;
    exchange.method = "POST";
    exchange.url = url;
    exchange.headers = anonymousHeaders();
    exchange.body = jsonBody(body);
    const HttpAnswer answer = co_await m_backend->sendRaw(exchange);
    if (!answer.ok())
        throw failure(answer);
    co_return answer;
}

// Sets m_session directly instead of through setSession(), so restoring neither writes the store
// again nor emits a signal.
void AuthClient::restoreStoredSession()
{
    if (!m_options.persistSession)
        return;
    const std::optional<AuthSession> stored = m_store->load();
    if (!stored)
        return;
    m_session = stored;
    if (!m_options.autoRefreshToken)
        return;
    // An expired token is renewed in the background; the session counts as present meanwhile.
    if (m_session->expiresWithin(refreshMargin(m_session->expiresIn), now()))
        refreshInBackground();
    else
        scheduleRefresh();
}

// The signal comes last, so a slot that asks for currentSession() sees the new session, already
// stored and with its refresh planned.
void AuthClient::setSession(const AuthSession &session, Event event)
{
    m_session = session;
    m_refreshFailures = 0;
    if (m_options.persistSession)
        m_store->save(session);
    scheduleRefresh();
    Q_EMIT authStateChanged(event);
}

// Emits nothing; callers report the sign-out themselves. A refresh still under way is not
// cancelled, but finds its session gone when it returns.
void AuthClient::clearSession()
{
    m_session.reset();
    m_refreshTimer.stop();
    m_store->clear();
}

void AuthClient::scheduleRefresh()
{
    m_refreshTimer.stop();
    if (!m_options.autoRefreshToken || !m_session)
        return;
    // A token issued just now for 3600 s is due in 3540 s. An overdue one gives a negative number,
    // raised to 0, so the timer fires on the next turn of the event loop. The cap of 24 hours
    // keeps the milliseconds within int; a longer-lived token is simply renewed earlier.
    const qint64 dueIn = m_session->expiresAt - refreshMargin(m_session->expiresIn) - now();
    m_refreshTimer.start(int(std::clamp<qint64>(dueIn * 1000, 0, 24LL * 3600 * 1000)));
}

void AuthClient::refreshInBackground()
{
    // The pointer is a parameter and not a capture: the lambda object is gone after this
    // statement, while parameters live on in the coroutine's frame.
    [](QPointer<AuthClient> self) -> QCoro::Task<void> {
        try {
            co_await self->refreshSession();
        } catch (const BackendError &error) {
            if (!self || !self->m_session || !isRetryable(error))
                co_return;
            // No answer: try again with growing pauses while the session stands.
            ++self->m_refreshFailures;
            // The pauses run 2, 4, 8 and 16 s, then stay at 30 s (the fifth step would be 32).
            // setSession() resets the count.
            const int pause = qMin(30000, 1000 << qMin(self->m_refreshFailures, 5));
            self->m_refreshTimer.start(pause);
        }
    }(this);
}

// The first caller sends the request; those who come meanwhile wait for refreshFinished and take
// the outcome from m_refreshError and m_session.
QCoro::Task<AuthSession> AuthClient::refreshSession()
{
    QPointer<AuthClient> self(this);
    if (m_refreshing) {
        co_await qCoro(this, &AuthClient::refreshFinished);
        if (!self)
            throw BackendError(0, QString(), QStringLiteral("The backend client was closed"));
        if (m_refreshError)
            std::rethrow_exception(m_refreshError);
        if (!m_session)
            throw BackendError(401, QStringLiteral("session_not_found"), QStringLiteral("Auth session missing!"));
        co_return AuthSession(*m_session);   // a copy: QCoro moves from lvalues it is given
    }
    if (!m_session)
        throw BackendError(401, QStringLiteral("session_not_found"), QStringLiteral("Auth session missing!"));

    // Set before the first suspension, so that a second caller finds it. The error of the previous
    // refresh is dropped so that no waiter reads it as this one's.
    m_refreshing = true;
    m_refreshError = nullptr;
    const QString usedToken = m_session->refreshToken;
    std::exception_ptr error;
    AuthSession fresh;
    // The error is kept rather than let through, because m_refreshing must be reset and the
    // waiters woken before it reaches the caller.
    try {
        fresh = co_await doRefresh(usedToken);
    } catch (...) {
        error = std::current_exception();
    }
    // The client is gone: no member may be touched, and the outcome goes to this caller alone.
    if (!self) {
        if (error)
            std::rethrow_exception(error);
        co_return fresh;
    }
    m_refreshing = false;
    // A sign-out or a new sign-in while the request ran wins over its answer.
    const bool stillCurrent = m_session && m_session->refreshToken == usedToken;
    // Fresh tokens for a session that was dropped or replaced are discarded, and the caller gets
    // an error instead.
    if (!stillCurrent && !error)
        error = std::make_exception_ptr(
            BackendError(401, QStringLiteral("session_not_found"), QStringLiteral("Auth session missing!")));
    m_refreshError = error;
    if (!error) {
        // The session is in place before refreshFinished, since the waiters read m_session as soon
        // as they resume.
        setSession(fresh, Event::TokenRefreshed);
        Q_EMIT refreshFinished();
        co_return fresh;
    }
    // Thrown again only to learn its type. A refusal ends the session if it is still the one that
    // was refreshed; a newer sign-in, or a failure worth retrying, leaves it standing.
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &refused) {
        if (!isRetryable(refused) && stillCurrent) {
            clearSession();
            Q_EMIT authStateChanged(Event::SignedOut);
        }
    } catch (...) {
    }
    Q_EMIT refreshFinished();
    std::rethrow_exception(error);
}

QCoro::Task<AuthSession> AuthClient::doRefresh(QString refreshToken)
{
    QJsonObject body;
    body.insert(QStringLiteral("refresh_token"), refreshToken);
    co_return co_await tokenRequest(QByteArrayLiteral("refresh_token"), body);
}

// Shared by the refresh, password and PKCE grants. A successful answer that holds no usable
// session also counts as a failure.
QCoro::Task<AuthSession> AuthClient::tokenRequest(QByteArray grantType, QJsonObject body)
{
    QUrl url = m_backend->endpoint(QStringLiteral("/auth/v1/token"));
    url.setQuery(QStringLiteral("grant_type=") + QString::fromLatin1(grantType));
    const HttpAnswer answer = co_await postAnonymous(url, body);
    const AuthSession session = AuthSession::fromMap(jsonObject(answer.body), now());
    if (!session.isValid())
        throw BackendError(answer.status, QString(), QStringLiteral("The authentication service answered no session"));
    co_return session;
}

// The verifier stays in the store for exchangeCodeForSession(), and only its challenge goes out.
// It is saved before the request, so the callback finds it.
QByteArray AuthClient::codeChallengeForNewVerifier()
{
    const QByteArray verifier = Pkce::newVerifier();
    m_store->saveCodeVerifier(QString::fromLatin1(verifier));
    return Pkce::challenge(verifier);
}

// Yields no session by itself: verifyOtp() or the callback address completes the sign-in.
QCoro::Task<void> AuthClient::signInWithOtp(const QString &email, bool createUser)
{
    QJsonObject body{{"email", email}, {"create_user", createUser}, {"data", QJsonObject()}};
    if (m_options.pkceFlow) {
        body.insert("code_challenge", QString::fromLatin1(codeChallengeForNewVerifier()));
        body.insert("code_challenge_method", "s256");
    }
    co_await postAnonymous(m_backend->endpoint(QStringLiteral("/auth/v1/otp")), body);
}

QCoro::Task<AuthSession> AuthClient::verifyOtp(const QString &email, const QString &token, const QString &type)
{
    const QJsonObject body{{"email", email}, {"token", token}, {"type", type}};
    QPointer<AuthClient> self(this);
    const HttpAnswer answer = co_await postAnonymous(m_backend->endpoint(QStringLiteral("/auth/v1/verify")), body);
    const AuthSession session = AuthSession::fromMap(jsonObject(answer.body), now());
    if (!session.isValid())
        throw BackendError(answer.status, QString(), QStringLiteral("An error occurred on token verification."));
    if (self)
        setSession(session, Event::SignedIn);
    co_return session;
}

// Both strings are copied into the body before the first co_await, so the caller's need not
// outlive it.
QCoro::Task<AuthSession> AuthClient::signInWithPassword(const QString &email, const QString &password)
{
    QPointer<AuthClient> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    const AuthSession session = co_await tokenRequest(QByteArrayLiteral("password"), body);
    if (self)
        setSession(session, Event::SignedIn);
    co_return session;
}

QCoro::Task<AuthSession> AuthClient::exchangeCodeForSession(const QString &authCode)
{
    const QString verifier = m_store->codeVerifier();
    if (verifier.isEmpty())
        throw BackendError(400, QStringLiteral("pkce_code_verifier_not_found"),
                           QStringLiteral("PKCE code verifier not found in storage. The sign-in must start on this "
                                          "device."));
    QPointer<AuthClient> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("auth_code"), authCode);
    body.insert(QStringLiteral("code_verifier"), verifier);
    const AuthSession session = co_await tokenRequest(QByteArrayLiteral("pkce"), body);
    if (self) {
        // Cleared only after success; a failed exchange leaves the verifier in place.
        m_store->clearCodeVerifier();
        setSession(session, Event::SignedIn);
    }
    co_return session;
}

// Errors are looked for first, in the query and in the fragment, then a code, then a pair of
// tokens. With only one of the two tokens the answer is false.
QCoro::Task<bool> AuthClient::handleCallbackUrl(const QUrl &url)
{
    const QUrlQuery query(url);
    const QUrlQuery fragment(url.fragment());
    for (const QUrlQuery *part : {&query, &fragment}) {
        if (part->hasQueryItem("error") || part->hasQueryItem("error_description")) {
            const QString code = part->hasQueryItem("error_code") ? part->queryItemValue("error_code", QUrl::FullyDecoded)
                                                                   : part->queryItemValue("error", QUrl::FullyDecoded);
            // Form-encoded: a "+" in the description is a blank.
            QString description = part->queryItemValue("error_description", QUrl::FullyDecoded);
            throw BackendError(400, code, description.replace('+', ' '));
        }
    }
    if (query.hasQueryItem("code")) {
        co_await exchangeCodeForSession(query.queryItemValue("code", QUrl::FullyDecoded));
        co_return true;
    }
    if (!fragment.hasQueryItem("access_token") || !fragment.hasQueryItem("refresh_token"))
        co_return false;

    QJsonObject map;
    for (const auto &[key, value] : fragment.queryItems(QUrl::FullyDecoded))
        map.insert(key, value);
    // Fragment values arrive as text: "3600" becomes the number 3600, and a missing value becomes
    // 0.
    map.insert("expires_in", map.value("expires_in").toString().toLongLong());
    map.insert("expires_at", map.value("expires_at").toString().toLongLong());
    AuthSession session = AuthSession::fromMap(map, now());

    // The address carries no user: ask for it with the new token.
    HttpExchange exchange;
    exchange.url = m_backend->endpoint(QStringLiteral("/auth/v1/user"));
    exchange.headers = {{"Authorization", "Bearer " + session.accessToken.toUtf8()}};
    QPointer<AuthClient> self(this);
    const HttpAnswer answer = co_await m_backend->sendRaw(exchange);
    // A failure here leaves the current session as it was, since nothing has been set yet.
    if (!answer.ok())
        throw failure(answer);
    session.user = AuthUser::fromMap(jsonObject(answer.body));
    if (self)
        setSession(session, Event::SignedIn);
    co_return true;
}

QCoro::Task<std::optional<AuthSession>> AuthClient::validSession()
{
    if (!m_session)
        co_return std::nullopt;
    // A token about to expire is renewed before it is used.
    if (!m_session->expiresWithin(qMin<qint64>(10, refreshMargin(m_session->expiresIn)), now()))
        co_return std::optional<AuthSession>(m_session);
    QPointer<AuthClient> self(this);
    try {
        co_return co_await refreshSession();
    } catch (const BackendError &) {
        // No answer: the old token goes and the request reports what the backend says.
    }
    if (!self)
        co_return std::nullopt;
    // After a refused refresh m_session is empty and so is this result; after an unanswered one it
    // still holds the old token.
    co_return std::optional<AuthSession>(m_session);   // a copy: QCoro moves from lvalues
}

// Returns the user without updating the one in m_session.
QCoro::Task<AuthUser> AuthClient::fetchUser()
{
    HttpExchange exchange;
    exchange.url = m_backend->endpoint(QStringLiteral("/auth/v1/user"));
    const HttpAnswer answer = co_await m_backend->send(exchange);
    if (!answer.ok())
        throw failure(answer);
    co_return AuthUser::fromMap(jsonObject(answer.body));
}

QCoro::Task<void> AuthClient::signOut()
{
    // Copied first, because clearSession() empties m_session and the logout request still needs
    // the token.
    const QString token = m_session ? m_session->accessToken : QString();
    const bool wasSignedIn = m_session.has_value();
    // This device forgets the session first, whatever the service answers.
    clearSession();
    m_store->clearCodeVerifier();
    if (wasSignedIn)
        Q_EMIT authStateChanged(Event::SignedOut);
    if (token.isEmpty())
        co_return;

    HttpExchange exchange;
    exchange.method = "POST";
    QUrl url = m_backend->endpoint(QStringLiteral("/auth/v1/logout"));
    url.setQuery(QStringLiteral("scope=local"));
    exchange.url = url;
    exchange.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    const HttpAnswer answer = co_await m_backend->sendRaw(exchange);
    if (answer.ok() || answer.status == 401 || answer.status == 403 || answer.status == 404)
        co_return;
    throw failure(answer);
}
