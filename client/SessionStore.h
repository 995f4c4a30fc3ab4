#pragma once

#include "AuthSession.h"

#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The stored sign-in in the preference store: the session's JSON under the client's key and
// the PKCE code verifier under the same key + "-code-verifier". The file is kept readable by
// its owner only.
class SessionStore {
public:
    // `settingsFile` empty: the application's default QSettings.
    SessionStore(QString key, const QString &settingsFile);
    ~SessionStore();

    const QString &key() const { return m_key; }

    std::optional<AuthSession> load() const;     // none when missing or unreadable
    void save(const AuthSession &session);
    void clear();

    QString codeVerifier() const;
    void saveCodeVerifier(const QString &verifier);
    void clearCodeVerifier();

    // The default key for a backend base address: "sb-<first label of the host>-auth-token".
    static QString defaultKey(const QString &baseUrl);

private:
    void keepPrivate();

    QString m_key;
    std::unique_ptr<QSettings> m_settings;
};
