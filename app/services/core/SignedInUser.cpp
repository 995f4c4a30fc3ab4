/*
 * Reads the user and the token from the backend client's auth state on each call and keeps no
 * copy, so a later sign-in or sign-out shows at once.
 */
#include "SignedInUser.h"

#include "BackendClient.h"

std::optional<AuthUser> SignedInUser::current()
{
    if (!BackendClient::isInitialized())
        return std::nullopt;
    return BackendClient::instance().auth().currentUser();
}

std::optional<QString> SignedInUser::id()
{
    const auto user = current();
    // An empty id counts as nobody signed in, so a returned id is never empty.
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

QString SignedInUser::accessToken()
{
    if (!BackendClient::isInitialized())
        return {};
    const auto session = BackendClient::instance().auth().currentSession();
    return session ? session->accessToken : QString();
}
