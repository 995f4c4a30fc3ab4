#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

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
        accessTokenSeconds = ini.value("access_token_seconds", accessTokenSeconds).toInt();
        otpExpirySeconds = ini.value("otp_expiry_seconds", otpExpirySeconds).toInt();
        otpResendSeconds = ini.value("otp_resend_seconds", otpResendSeconds).toInt();
        storageMaxBytes = ini.value("storage_max_bytes", storageMaxBytes).toLongLong();
        smtpHost = ini.value("smtp_host", smtpHost).toString();
        smtpPort = ini.value("smtp_port", smtpPort).toInt();
        smtpUser = ini.value("smtp_user", smtpUser).toString();
        smtpPassword = ini.value("smtp_password", smtpPassword).toString();
        smtpFrom = ini.value("smtp_from", smtpFrom).toString();
        dbPoolSize = ini.value("db_pool_size", dbPoolSize).toInt();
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
    otpResendSeconds = envOr("ZENTU_OTP_RESEND_SECONDS", QString::number(otpResendSeconds)).toInt();
    otpExpirySeconds = envOr("ZENTU_OTP_EXPIRY_SECONDS", QString::number(otpExpirySeconds)).toInt();
    accessTokenSeconds = envOr("ZENTU_ACCESS_TOKEN_SECONDS", QString::number(accessTokenSeconds)).toInt();
    storageMaxBytes = envOr("ZENTU_STORAGE_MAX_BYTES", QString::number(storageMaxBytes)).toLongLong();
    smtpHost = envOr("ZENTU_SMTP_HOST", smtpHost);
    smtpPort = envOr("ZENTU_SMTP_PORT", QString::number(smtpPort)).toInt();
    smtpUser = envOr("ZENTU_SMTP_USER", smtpUser);
    smtpPassword = envOr("ZENTU_SMTP_PASSWORD", smtpPassword);
    smtpFrom = envOr("ZENTU_SMTP_FROM", smtpFrom);

    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/zentu/backend";
    if (mailboxDir.isEmpty())
        mailboxDir = dataDir + "/mailbox";
    if (sqlDir.isEmpty())
        sqlDir = QStringLiteral(ZENTU_DEFAULT_SQL_DIR);

    if (databaseUrl.isEmpty())
        return QStringLiteral("no database address: set ZENTU_DB_URL or database_url");
    if (jwtSecret.size() < 32)
        return QStringLiteral("the token secret is missing or shorter than 32 characters: set ZENTU_JWT_SECRET(_FILE) or jwt_secret(_file)");
    return {};
}

QString Settings::storageDir() const
{
    return dataDir + "/storage";
}
