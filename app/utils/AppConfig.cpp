#include "AppConfig.h"

#include <QtGlobal>

namespace {
QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
} // namespace

QString AppConfig::backendUrl()
{
    return withoutTrailingSlashes(fromEnv("ZENTU_BACKEND_URL", QStringLiteral(ZENTU_CFG_BACKEND_URL)));
}

QString AppConfig::publishableKey()
{
    return fromEnv("ZENTU_PUBLISHABLE_KEY", QStringLiteral(ZENTU_CFG_PUBLISHABLE_KEY));
}

QString AppConfig::apiBaseUrl()
{
    // A backend moved at run time brings its REST service along unless that is moved too.
    QString fallback = QStringLiteral(ZENTU_CFG_API_BASE_URL);
    if (!qEnvironmentVariableIsEmpty("ZENTU_BACKEND_URL"))
        fallback = backendUrl() + QStringLiteral("/api/v1");
    return withoutTrailingSlashes(fromEnv("ZENTU_API_URL", fallback));
}

PushCoreOptions AppConfig::pushOptions()
{
    return {QStringLiteral(ZENTU_CFG_PUSH_API_KEY),    QStringLiteral(ZENTU_CFG_PUSH_APP_ID),
            QStringLiteral(ZENTU_CFG_PUSH_SENDER_ID),  QStringLiteral(ZENTU_CFG_PUSH_PROJECT_ID),
            QStringLiteral(ZENTU_CFG_PUSH_AUTH_DOMAIN), QStringLiteral(ZENTU_CFG_PUSH_STORAGE_BUCKET)};
}

QString AppConfig::catalogueSiteUrl()
{
    // A site built to live beside the backend moves with a backend moved at run time, as the
    // REST service does; one built to live elsewhere stays there.
    QString site = withoutTrailingSlashes(QStringLiteral(ZENTU_CFG_CATALOGUE_SITE_URL));
    const QString builtBackend = withoutTrailingSlashes(QStringLiteral(ZENTU_CFG_BACKEND_URL));
    if (!qEnvironmentVariableIsEmpty("ZENTU_BACKEND_URL")
        && (site == builtBackend || site.startsWith(builtBackend + QLatin1Char('/'))))
        site = backendUrl() + site.mid(builtBackend.size());
    return withoutTrailingSlashes(fromEnv("ZENTU_CATALOGUE_URL", site));
}

QString AppConfig::chatBaseUrl()
{
    return withoutTrailingSlashes(QStringLiteral(ZENTU_CFG_CHAT_BASE_URL));
}
