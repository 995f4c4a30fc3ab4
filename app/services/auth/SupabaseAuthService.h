#pragma once

#include "AuthSession.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class BackendClient;

// Sign-in, the signed-in user and sign-out over the backend's authentication service.
class SupabaseAuthService {
public:
    static BackendClient &_client();

    static std::optional<AuthUser> currentUser();
    static std::optional<QString> userId();
    // Trimmed and in lower case.
    static std::optional<QString> email();
    // The current session's access token, empty when nobody is signed in.
    static QString accessToken();

    static QCoro::Task<void> sendEmailOtp(QString email);
    static QCoro::Task<AuthSession> verifyEmailOtp(QString email, QString code);
    static QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
    // A code to the signed-in user's address, never creating a user.
    static QCoro::Task<void> sendReauthOtp();
    static QCoro::Task<void> signOut();
    // Signs out where the request's failure changes nothing: this device forgets the session either way.
    static QCoro::Task<void> signOutQuietly();
};
