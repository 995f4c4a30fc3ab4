/*
 * Keeps a signed-in session as compact JSON text in one QSettings entry, with a code verifier in a
 * second entry beside it. Each change is synced before its method returns, and both save paths
 * then narrow the file's permissions.
 */
#include "SessionStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QUrl>

SessionStore::SessionStore(QString key, const QString &settingsFile)
    : m_key(std::move(key)),
      m_settings(settingsFile.isEmpty() ? std::make_unique<QSettings>()
                                        : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))
{
}

SessionStore::~SessionStore() = default;

std::optional<AuthSession> SessionStore::load() const
{
    // Picks up what another process has written to the same settings since the last sync.
    m_settings->sync();
    const QByteArray json = m_settings->value(m_key).toString().toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // A missing key reads as empty text, which parses to a null document and so ends here just
    // like malformed JSON.
    if (!document.isObject())
        return std::nullopt;
    AuthSession session = AuthSession::fromMap(document.object(), QDateTime::currentSecsSinceEpoch());
    if (!session.isValid())
        return std::nullopt;
    return session;
}

void SessionStore::save(const AuthSession &session)
{
    m_settings->setValue(m_key, QString::fromUtf8(QJsonDocument(session.toMap()).toJson(QJsonDocument::Compact)));
    m_settings->sync();
    // Must follow sync(): before the first write there may be no file whose permissions could be
    // set.
    keepPrivate();
}

void SessionStore::keepPrivate()
{
    // The refresh token signs the user in: other accounts on the machine must not read it.
    const QString file = m_settings->fileName();
    // With registry-backed settings on Windows, fileName() is a registry path, so nothing is
    // changed.
    if (QFile::exists(file))
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SessionStore::clear()
{
    // The verifier's key is a sibling, not a child, so it survives this.
    m_settings->remove(m_key);
    m_settings->sync();
}

QString SessionStore::codeVerifier() const
{
    return m_settings->value(m_key + QStringLiteral("-code-verifier")).toString();
}

void SessionStore::saveCodeVerifier(const QString &verifier)
{
    m_settings->setValue(m_key + QStringLiteral("-code-verifier"), verifier);
    m_settings->sync();
    keepPrivate();
}

void SessionStore::clearCodeVerifier()
{
    m_settings->remove(m_key + QStringLiteral("-code-verifier"));
    m_settings->sync();
}

QString SessionStore::defaultKey(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return QStringLiteral("sb-%1-auth-token").arg(host.section('.', 0, 0));
}
