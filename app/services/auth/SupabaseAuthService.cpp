#include "SupabaseAuthService.h"

#include "BackendClient.h"
#include "services/core/FcmService.h"
#include "services/core/SignedInUser.h"
#include "utils/AppException.h"

BackendClient &SupabaseAuthService::_client()
{
    return BackendClient::instance();
}

std::optional<AuthUser> SupabaseAuthService::currentUser()
{
    return SignedInUser::current();
}

std::optional<QString> SupabaseAuthService::userId()
{
    return SignedInUser::id();
}

std::optional<QString> SupabaseAuthService::email()
{
    const auto user = currentUser();
    if (!user || user->email.isNull())
        return std::nullopt;
    return user->email.trimmed().toLower();
}

QString SupabaseAuthService::accessToken()
{
    return SignedInUser::accessToken();
}

QCoro::Task<void> SupabaseAuthService::sendEmailOtp(QString email)
{
    co_await _client().auth().signInWithOtp(email, true);
}

QCoro::Task<AuthSession> SupabaseAuthService::verifyEmailOtp(QString email, QString code)
{
    const AuthSession session = co_await _client().auth().verifyOtp(email, code, QStringLiteral("email"));
    if (!session.isValid())
        throw BackendError(200, QString(), QStringLiteral("An error occurred on token verification."));
    co_return session;
}

QCoro::Task<AuthSession> SupabaseAuthService::signInWithPassword(QString email, QString password)
{
    co_return co_await _client().auth().signInWithPassword(email, password);
}

QCoro::Task<void> SupabaseAuthService::sendReauthOtp()
{
    const auto address = email();
    if (!address || address->isEmpty())
        throw AppException(QStringLiteral("No signed-in user email"));
    co_await _client().auth().signInWithOtp(*address, false);
}

QCoro::Task<void> SupabaseAuthService::signOut()
{
    co_await FcmService::syncCurrentTokenToRemoteBusiness();
    co_await _client().auth().signOut();
}

QCoro::Task<void> SupabaseAuthService::signOutQuietly()
{
    try {
        co_await signOut();
    } catch (...) {
    }
}
