#pragma once

#include "BackendClient.h"
#include "SessionStore.h"

#include <QDateTime>
#include <QTemporaryDir>

// Starts the process-wide backend client with a session already in its preference store, as
// after a restart of a signed-in app; nothing is asked of the backend to restore it.
class SignedInClient {
public:
    SignedInClient(const QString &baseUrl, const QString &key, const QString &userId, const QString &email,
                   const QString &accessToken = QStringLiteral("restored-access-token"))
    {
        BackendOptions options;
        options.settingsFile = m_dir.filePath(QStringLiteral("prefs.ini"));
        options.storageKey = QStringLiteral("app-test-session");
        options.autoRefreshToken = false;
        if (!userId.isEmpty()) {
            AuthSession session;
            session.accessToken = accessToken;
            session.refreshToken = QStringLiteral("restored-refresh-token");
            session.expiresIn = 3600;
            session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
            session.user = AuthUser::fromMap(QJsonObject{{"id", userId}, {"email", email}, {"role", "authenticated"}});
            SessionStore(options.storageKey, options.settingsFile).save(session);
        }
        BackendClient::initialize(baseUrl, key, options);
    }
    ~SignedInClient() { BackendClient::shutdown(); }

private:
    QTemporaryDir m_dir;
};
