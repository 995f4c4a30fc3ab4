#pragma once

#include "AuthSession.h"
#include "BackendOptions.h"
#include "HttpExchange.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class BackendClient;
class SessionStore;

// The authentication session against "/auth/v1": e-mail codes, passwords, PKCE code exchange,
// refresh (automatic, shortly before expiry) and sign-out on this device. The session is kept
// in the preference store and restored synchronously when the client is created.
class AuthClient : public QObject {
    Q_OBJECT
public:
    enum class Event { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated };
    Q_ENUM(Event)

    AuthClient(BackendClient *backend, const BackendOptions &options, QObject *parent = nullptr);
    ~AuthClient() override;

    std::optional<AuthSession> currentSession() const { return m_session; }
    std::optional<AuthUser> currentUser() const;
    // The bearer for requests: the access token, or the publishable key when nobody is signed in.
    QString bearerToken() const;

    // POST /otp: sends a one-time code (and link) to `email`; `createUser` false never creates one.
    QCoro::Task<void> signInWithOtp(const QString &email, bool createUser = true);
    // POST /verify: the session of a valid code becomes current and is stored.
    QCoro::Task<AuthSession> verifyOtp(const QString &email, const QString &token,
                                       const QString &type = QStringLiteral("email"));
    QCoro::Task<AuthSession> signInWithPassword(const QString &email, const QString &password);
    // PKCE: exchanges the code of a sign-in callback with the stored code verifier.
    QCoro::Task<AuthSession> exchangeCodeForSession(const QString &authCode);
    // Reads a sign-in callback address ("?code=..." or "#access_token=...&refresh_token=...");
    // answers false when it holds none. Errors in the address throw BackendError.
    QCoro::Task<bool> handleCallbackUrl(const QUrl &url);
    // Renews the tokens now (one request at a time; concurrent callers share it).
    QCoro::Task<AuthSession> refreshSession();
    // The current session with an access token that is not about to expire (refreshed first
    // when it is); none when nobody is signed in.
    QCoro::Task<std::optional<AuthSession>> validSession();
    // GET /user with the current access token.
    QCoro::Task<AuthUser> fetchUser();
    // Sign-out on this device: drops the session and the stored copy at once, reports it,
    // then asks the service to end the session; 401, 403 and 404 answers are ignored.
    QCoro::Task<void> signOut();

    // Seconds before expiry at which the token is renewed.
    static qint64 refreshMargin(qint64 expiresIn);

Q_SIGNALS:
    void authStateChanged(AuthClient::Event event);
    // A refresh ended (with or without success); callers that waited on it read the outcome.
    void refreshFinished();

private:
    QCoro::Task<AuthSession> tokenRequest(QByteArray grantType, QJsonObject body);
    QCoro::Task<AuthSession> doRefresh(QString refreshToken);
    void restoreStoredSession();
    void setSession(const AuthSession &session, Event event);
    void clearSession();
    void scheduleRefresh();
    void refreshInBackground();
    QByteArray codeChallengeForNewVerifier();
    QList<QPair<QByteArray, QByteArray>> anonymousHeaders() const;
    // POSTs `body` with the publishable key; a refusal throws the service's error.
    QCoro::Task<HttpAnswer> postAnonymous(QUrl url, QJsonObject body);

    BackendClient *m_backend;
    BackendOptions m_options;
    std::unique_ptr<SessionStore> m_store;
    std::optional<AuthSession> m_session;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    std::exception_ptr m_refreshError;
    int m_refreshFailures = 0;
};
