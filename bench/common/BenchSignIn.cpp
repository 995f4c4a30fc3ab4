/*
 * Builds a session by hand, with an access token it signs itself, saves it through SessionStore
 * and then starts BackendClient on the same options, so no sign-in request is made here.
 */
#include "BenchSignIn.h"

#include "BackendClient.h"
#include "Jwt.h"
#include "SessionStore.h"

#include <QDateTime>
#include <QDir>
#include <QJsonObject>

void benchSignIn(const QString &url, const QString &key, const QByteArray &secret, const QString &userId,
                 const QByteArray &email, const QString &folder)
{
    BackendOptions options;
    options.settingsFile = QDir(folder).filePath(QStringLiteral("prefs.ini"));
    options.storageKey = QStringLiteral("bench-session");
    options.autoRefreshToken = false;
    // One clock reading serves the token and the session, so the `exp` claim and `expiresAt` agree
    // to the second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AuthSession session;
    session.accessToken = QString::fromUtf8(Jwt::sign(QJsonObject{{"sub", userId}, {"role", "authenticated"},
                                                                  {"aud", "authenticated"}, {"iat", now},
                                                                  {"exp", now + 24 * 3600}},
                                                      secret));
    session.refreshToken = QStringLiteral("bench-refresh-token");
    session.expiresIn = 24 * 3600;
    session.expiresAt = now + 24 * 3600;
    session.user = AuthUser::fromMap(QJsonObject{{"id", userId}, {"email", QString::fromUtf8(email)}, {"role", "authenticated"}});
    // Saved before initialize(), under the same storage key and settings file that the client is
    // given, so that the session is already there when the client starts.
    SessionStore(options.storageKey, options.settingsFile).save(session);
    BackendClient::initialize(url, key, options);
}
