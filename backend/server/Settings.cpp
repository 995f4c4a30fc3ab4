#include "Settings.h"

#include "TrustedProxies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace {

QString envOr(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

QByteArray readSecretFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

int envInt(const char *name, int fallback)
{
    return envOr(name, QString::number(fallback)).toInt();
}

// A password file must be the user's alone: readable by nobody else.
QString readPrivateFile(const QString &path, QString *secret)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file %1 does not exist").arg(path);
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                              | QFileDevice::WriteOther))
        return QStringLiteral("%1 may be read by other users: make it readable only by you (chmod 600)").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(path);
    *secret = QString::fromUtf8(file.readAll()).trimmed();
    return {};
}

} // namespace

QString Settings::load(const QString &configFile)
{
    const QString iniPath = configFile.isEmpty() ? envOr("ZENTU_CONFIG", {}) : configFile;
    if (!iniPath.isEmpty()) {
        if (!QFile::exists(iniPath))
            return QStringLiteral("settings file %1 does not exist").arg(iniPath);
        QSettings ini(iniPath, QSettings::IniFormat);
        host = ini.value("host", host).toString();
        port = quint16(ini.value("port", port).toUInt());
        databaseUrl = ini.value("database_url", databaseUrl).toByteArray();
        jwtSecret = ini.value("jwt_secret", jwtSecret).toByteArray();
        if (ini.contains("jwt_secret_file"))
            jwtSecret = readSecretFile(ini.value("jwt_secret_file").toString());
        publishableKey = ini.value("publishable_key", publishableKey).toString();
        dataDir = ini.value("data_dir", dataDir).toString();
        mailboxDir = ini.value("mailbox_dir", mailboxDir).toString();
        sqlDir = ini.value("sql_dir", sqlDir).toString();
        siteUrl = ini.value("site_url", siteUrl).toString();
        publicUrl = ini.value("public_url", publicUrl).toString();
        // An INI value with commas reads as a list.
        if (const QVariant proxies = ini.value("trusted_proxies"); proxies.isValid())
            trustedProxies = proxies.typeId() == QMetaType::QStringList ? proxies.toStringList().join(u',') : proxies.toString();
        accessTokenSeconds = ini.value("access_token_seconds", accessTokenSeconds).toInt();
        otpExpirySeconds = ini.value("otp_expiry_seconds", otpExpirySeconds).toInt();
        otpResendSeconds = ini.value("otp_resend_seconds", otpResendSeconds).toInt();
        realtimeCloseGraceMs = ini.value("realtime_close_grace_ms", realtimeCloseGraceMs).toInt();
        storageMaxBytes = ini.value("storage_max_bytes", storageMaxBytes).toLongLong();
        smtpHost = ini.value("smtp_host", smtpHost).toString();
        smtpPort = ini.value("smtp_port", smtpPort).toInt();
        smtpUser = ini.value("smtp_user", smtpUser).toString();
        smtpPassword = ini.value("smtp_password", smtpPassword).toString();
        smtpPasswordFile = ini.value("smtp_password_file", smtpPasswordFile).toString();
        smtpTls = ini.value("smtp_tls", smtpTls).toString();
        smtpCaFile = ini.value("smtp_ca_file", smtpCaFile).toString();
        smtpTimeoutSeconds = ini.value("smtp_timeout_seconds", smtpTimeoutSeconds).toInt();
        smtpFrom = ini.value("smtp_from", smtpFrom).toString();
        otpRatePerAddress = ini.value("otp_rate_per_address", otpRatePerAddress).toInt();
        otpRateWindowSeconds = ini.value("otp_rate_window_seconds", otpRateWindowSeconds).toInt();
        mailRateLimit = ini.value("mail_rate_limit", mailRateLimit).toInt();
        mailRateWindowSeconds = ini.value("mail_rate_window_seconds", mailRateWindowSeconds).toInt();
        unverifiedAccountSeconds = ini.value("unverified_account_seconds", unverifiedAccountSeconds).toInt();
        authCleanupSeconds = ini.value("auth_cleanup_seconds", authCleanupSeconds).toInt();
        dbPoolSize = ini.value("db_pool_size", dbPoolSize).toInt();
        httpWorkers = ini.value("http_workers", httpWorkers).toInt();
        restStatementTimeoutMs = ini.value("rest_statement_timeout_ms", restStatementTimeoutMs).toInt();
    }

    host = envOr("ZENTU_HOST", host);
    port = quint16(envOr("ZENTU_PORT", QString::number(port)).toUInt());
    databaseUrl = envOr("ZENTU_DB_URL", QString::fromUtf8(databaseUrl)).toUtf8();
    jwtSecret = envOr("ZENTU_JWT_SECRET", QString::fromUtf8(jwtSecret)).toUtf8();
    if (!qEnvironmentVariableIsEmpty("ZENTU_JWT_SECRET_FILE"))
        jwtSecret = readSecretFile(qEnvironmentVariable("ZENTU_JWT_SECRET_FILE"));
    publishableKey = envOr("ZENTU_PUBLISHABLE_KEY", publishableKey);
    dataDir = envOr("ZENTU_DATA_DIR", dataDir);
    mailboxDir = envOr("ZENTU_MAILBOX_DIR", mailboxDir);
    sqlDir = envOr("ZENTU_SQL_DIR", sqlDir);
    readyFile = envOr("ZENTU_READY_FILE", readyFile);
    siteUrl = envOr("ZENTU_SITE_URL", siteUrl);
    publicUrl = envOr("ZENTU_PUBLIC_URL", publicUrl);
    trustedProxies = envOr("ZENTU_TRUSTED_PROXIES", trustedProxies);
    otpResendSeconds = envOr("ZENTU_OTP_RESEND_SECONDS", QString::number(otpResendSeconds)).toInt();
    realtimeCloseGraceMs = envOr("ZENTU_REALTIME_CLOSE_GRACE_MS", QString::number(realtimeCloseGraceMs)).toInt();
    otpExpirySeconds = envOr("ZENTU_OTP_EXPIRY_SECONDS", QString::number(otpExpirySeconds)).toInt();
    accessTokenSeconds = envOr("ZENTU_ACCESS_TOKEN_SECONDS", QString::number(accessTokenSeconds)).toInt();
    storageMaxBytes = envOr("ZENTU_STORAGE_MAX_BYTES", QString::number(storageMaxBytes)).toLongLong();
    smtpHost = envOr("ZENTU_SMTP_HOST", smtpHost);
    smtpPort = envOr("ZENTU_SMTP_PORT", QString::number(smtpPort)).toInt();
    smtpUser = envOr("ZENTU_SMTP_USER", smtpUser);
    smtpPassword = envOr("ZENTU_SMTP_PASSWORD", smtpPassword);
    smtpPasswordFile = envOr("ZENTU_SMTP_PASSWORD_FILE", smtpPasswordFile);
    smtpTls = envOr("ZENTU_SMTP_TLS", smtpTls).trimmed().toLower();
    smtpCaFile = envOr("ZENTU_SMTP_CA_FILE", smtpCaFile);
    smtpTimeoutSeconds = envInt("ZENTU_SMTP_TIMEOUT_SECONDS", smtpTimeoutSeconds);
    smtpFrom = envOr("ZENTU_SMTP_FROM", smtpFrom);
    otpRatePerAddress = envInt("ZENTU_OTP_RATE_PER_ADDRESS", otpRatePerAddress);
    otpRateWindowSeconds = envInt("ZENTU_OTP_RATE_WINDOW_SECONDS", otpRateWindowSeconds);
    mailRateLimit = envInt("ZENTU_MAIL_RATE_LIMIT", mailRateLimit);
    mailRateWindowSeconds = envInt("ZENTU_MAIL_RATE_WINDOW_SECONDS", mailRateWindowSeconds);
    unverifiedAccountSeconds = envInt("ZENTU_UNVERIFIED_ACCOUNT_SECONDS", unverifiedAccountSeconds);
    authCleanupSeconds = envInt("ZENTU_AUTH_CLEANUP_SECONDS", authCleanupSeconds);
    dbPoolSize = envInt("ZENTU_DB_POOL_SIZE", dbPoolSize);
    httpWorkers = envInt("ZENTU_HTTP_WORKERS", httpWorkers);
    restStatementTimeoutMs = envInt("ZENTU_REST_STATEMENT_TIMEOUT_MS", restStatementTimeoutMs);

    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/zentu/backend";
    if (mailboxDir.isEmpty())
        mailboxDir = dataDir + "/mailbox";
    if (sqlDir.isEmpty())
        sqlDir = QStringLiteral(ZENTU_DEFAULT_SQL_DIR);

    if (databaseUrl.isEmpty())
        return QStringLiteral("no database address: set ZENTU_DB_URL or database_url");
    if (otpRatePerAddress < 1 || otpRateWindowSeconds < 1 || mailRateLimit < 1 || mailRateWindowSeconds < 1
        || unverifiedAccountSeconds < 1 || authCleanupSeconds < 1 || smtpTimeoutSeconds < 1)
        return QStringLiteral("the rate limits, their windows, the account and mail times must be whole numbers above 0");
    if (!smtpPasswordFile.isEmpty()) {
        if (const QString problem = readPrivateFile(smtpPasswordFile, &smtpPassword); !problem.isEmpty())
            return QStringLiteral("smtp_password_file: ") + problem;
    }
    if (!publicUrl.isEmpty()) {
        const QUrl url(publicUrl, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || publicUrl.contains(u'@'))
            return QStringLiteral("public_url must be an http or https address without a user, query or fragment: %1")
                .arg(publicUrl);
        publicUrl = url.toString(QUrl::FullyEncoded);
        while (publicUrl.endsWith(u'/'))
            publicUrl.chop(1);
    }
    if (QString problem; TrustedProxies::parse(trustedProxies, &problem).isEmpty() && !problem.isEmpty())
        return QStringLiteral("trusted_proxies: ") + problem;
    if (smtpTls != QLatin1String("starttls") && smtpTls != QLatin1String("tls") && smtpTls != QLatin1String("none"))
        return QStringLiteral("smtp_tls must be starttls, tls or none");
    // Without TLS the password and the codes travel in clear: only to a server on this machine.
    if (!smtpHost.isEmpty() && smtpTls == QLatin1String("none") && !isLoopbackHost(smtpHost))
        return QStringLiteral("smtp_tls none is allowed only for a mail server on this machine (localhost or 127.0.0.1): "
                              "use starttls or tls for %1").arg(smtpHost);
    if (jwtSecret.size() < 32)
        return QStringLiteral("the token secret is missing or shorter than 32 characters: set ZENTU_JWT_SECRET(_FILE) or jwt_secret(_file)");
    return {};
}

int Settings::effectiveHttpWorkers() const
{
    if (httpWorkers > 0)
        return httpWorkers;
    return qBound(2, QThread::idealThreadCount(), 8);
}

int Settings::effectiveDbPoolSize() const
{
    // About two connections per core keep PostgreSQL busy without queueing inside it.
    if (dbPoolSize > 0)
        return qMax(dbPoolSize, 1);
    return qBound(4, 2 * QThread::idealThreadCount(), 32);
}

QString Settings::storageDir() const
{
    return dataDir + "/storage";
}

int Settings::smtpPortOrDefault() const
{
    if (smtpPort > 0)
        return smtpPort;
    return smtpTls == QLatin1String("tls") ? 465 : smtpTls == QLatin1String("none") ? 25 : 587;
}

bool Settings::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
