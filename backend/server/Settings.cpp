/*
 * Builds the server's configuration in layers: the struct's defaults, then the settings file
 * through loadFile, then the environment, each layer using the field's current value as its
 * fallback. After that, load derives the directories, checks how the combined values fit together
 * and answers the first problem as text. Fields already overwritten stay so when it fails, so the
 * settings are fit for use only after an empty answer. The getters at the end compute from the
 * loaded fields and belong after load.
 */
#include "Settings.h"

#include "SettingsFile.h"
#include "TrustedProxies.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <limits>

namespace {

// A variable that is set but empty counts as unset, so the environment can replace a value from
// the file but cannot clear it.
QString envOr(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

// An unreadable file gives an empty secret, not an error of its own; unless a later source
// replaces it, the length check at the end of load refuses it. Trimming drops the newline editors
// leave at the end.
QByteArray readSecretFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

// A whole number from the environment; one that is not fills `problem` rather than reading as 0
// (a port of 0 would quietly pick any free one).
template <typename Number>
void envNumber(const char *name, Number &field, QString *problem)
{
    const QByteArray value = qgetenv(name).trimmed();
    if (value.isEmpty())
        return;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // The range is tested while the number is still 64 bits wide: for a quint16 port, 70000 is
    // refused here, where a plain cast would turn it into 4464. A refused value leaves the field
    // as it was, and only the first problem is kept.
    if (ok && number >= std::numeric_limits<Number>::min() && number <= std::numeric_limits<Number>::max())
        field = Number(number);
    else if (problem->isEmpty())
        *problem = QStringLiteral("%1 must be a whole number, not \"%2\"").arg(name, QString::fromUtf8(value));
}

template <typename Number>
void fileNumber(const SettingsFile &file, const char *key, Number &field, QString *problem)
{
    // For a key that is absent, empty or not a number, this answers the field's present value.
    // That passes the range test below, so the field is unchanged and the message with the line
    // number survives.
    const qint64 number = file.number(QLatin1String(key), field, problem);
    if (number >= std::numeric_limits<Number>::min() && number <= std::numeric_limits<Number>::max())
        field = Number(number);
    else if (problem->isEmpty())
        *problem = QStringLiteral("%1 is out of range: %2").arg(QLatin1String(key)).arg(number);
}

// A password file must be the user's alone: readable by nobody else.
QString readPrivateFile(const QString &path, QString *secret)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file %1 does not exist").arg(path);
    // Any group or other read or write bit is enough to refuse: mode 0640 fails, 0600 passes.
    // `secret` is written only once every check has passed.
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

QString Settings::loadFile(const QString &path)
{
    if (!QFile::exists(path))
        return QStringLiteral("settings file %1 does not exist").arg(path);
    SettingsFile file;
    if (const QString problem = file.read(path); !problem.isEmpty())
        return problem;
    // An absent key leaves the field alone, but a key written with nothing after the equals sign
    // sets it to empty, unlike an empty environment variable.
    const auto text = [&](const char *key, QString &field) { field = file.text(QLatin1String(key), field); };
    const auto bytes = [&](const char *key, QByteArray &field) {
        field = file.text(QLatin1String(key), QString::fromUtf8(field)).toUtf8();
    };
    QString problem;
    text("host", host);
    fileNumber(file, "port", port, &problem);
    bytes("database_url", databaseUrl);
    bytes("jwt_secret", jwtSecret);
    // Read after jwt_secret, so the file wins when both keys are present. Without the contains
    // test, an absent key would replace the secret with an empty one.
    if (file.contains("jwt_secret_file"))
        jwtSecret = readSecretFile(file.text("jwt_secret_file", {}));
    text("publishable_key", publishableKey);
    text("data_dir", dataDir);
    text("mailbox_dir", mailboxDir);
    text("sql_dir", sqlDir);
    text("site_url", siteUrl);
    text("public_url", publicUrl);
    text("trusted_proxies", trustedProxies);
    fileNumber(file, "access_token_seconds", accessTokenSeconds, &problem);
    fileNumber(file, "otp_expiry_seconds", otpExpirySeconds, &problem);
    fileNumber(file, "otp_resend_seconds", otpResendSeconds, &problem);
    fileNumber(file, "realtime_close_grace_ms", realtimeCloseGraceMs, &problem);
    fileNumber(file, "stop_grace_ms", stopGraceMs, &problem);
    fileNumber(file, "storage_max_bytes", storageMaxBytes, &problem);
    text("smtp_host", smtpHost);
    fileNumber(file, "smtp_port", smtpPort, &problem);
    text("smtp_user", smtpUser);
    text("smtp_password", smtpPassword);
    text("smtp_password_file", smtpPasswordFile);
    text("smtp_tls", smtpTls);
    text("smtp_ca_file", smtpCaFile);
    fileNumber(file, "smtp_timeout_seconds", smtpTimeoutSeconds, &problem);
    text("smtp_from", smtpFrom);
    fileNumber(file, "otp_rate_per_address", otpRatePerAddress, &problem);
    fileNumber(file, "otp_rate_window_seconds", otpRateWindowSeconds, &problem);
    fileNumber(file, "mail_rate_limit", mailRateLimit, &problem);
    fileNumber(file, "mail_rate_window_seconds", mailRateWindowSeconds, &problem);
    fileNumber(file, "unverified_account_seconds", unverifiedAccountSeconds, &problem);
    fileNumber(file, "auth_cleanup_seconds", authCleanupSeconds, &problem);
    fileNumber(file, "db_pool_size", dbPoolSize, &problem);
    fileNumber(file, "http_workers", httpWorkers, &problem);
    fileNumber(file, "rest_statement_timeout_ms", restStatementTimeoutMs, &problem);
    if (!problem.isEmpty())
        return QStringLiteral("%1: %2").arg(path, problem);
    // A key counts as known once it has been asked for, so a new setting must be read above this
    // loop or it is reported here. An unknown key is a warning and does not stop the load.
    for (const QString &key : file.unreadKeys())
        qWarning().noquote() << "settings file" << path << "has a setting this server does not know:" << key;
    return {};
}

QString Settings::load(const QString &configFile)
{
    // A path given by the caller beats ZENTU_CONFIG. With neither, the defaults and the
    // environment have to supply everything.
    const QString iniPath = configFile.isEmpty() ? envOr("ZENTU_CONFIG", {}) : configFile;
    if (!iniPath.isEmpty()) {
        if (const QString problem = loadFile(iniPath); !problem.isEmpty())
            return problem;
    }

    QString problem;
    host = envOr("ZENTU_HOST", host);
    envNumber("ZENTU_PORT", port, &problem);
    databaseUrl = envOr("ZENTU_DB_URL", QString::fromUtf8(databaseUrl)).toUtf8();
    jwtSecret = envOr("ZENTU_JWT_SECRET", QString::fromUtf8(jwtSecret)).toUtf8();
    // Comes last of the secret's sources, so it replaces ZENTU_JWT_SECRET as well as whatever the
    // settings file gave.
    if (!qEnvironmentVariableIsEmpty("ZENTU_JWT_SECRET_FILE"))
        jwtSecret = readSecretFile(qEnvironmentVariable("ZENTU_JWT_SECRET_FILE"));
    publishableKey = envOr("ZENTU_PUBLISHABLE_KEY", publishableKey);
    dataDir = envOr("ZENTU_DATA_DIR", dataDir);
    mailboxDir = envOr("ZENTU_MAILBOX_DIR", mailboxDir);
    sqlDir = envOr("ZENTU_SQL_DIR", sqlDir);
    // Set from the environment only; loadFile reads no key for it.
    readyFile = envOr("ZENTU_READY_FILE", readyFile);
    siteUrl = envOr("ZENTU_SITE_URL", siteUrl);
    publicUrl = envOr("ZENTU_PUBLIC_URL", publicUrl);
    trustedProxies = envOr("ZENTU_TRUSTED_PROXIES", trustedProxies);
    envNumber("ZENTU_OTP_RESEND_SECONDS", otpResendSeconds, &problem);
    envNumber("ZENTU_REALTIME_CLOSE_GRACE_MS", realtimeCloseGraceMs, &problem);
    envNumber("ZENTU_STOP_GRACE_MS", stopGraceMs, &problem);
    envNumber("ZENTU_OTP_EXPIRY_SECONDS", otpExpirySeconds, &problem);
    envNumber("ZENTU_ACCESS_TOKEN_SECONDS", accessTokenSeconds, &problem);
    envNumber("ZENTU_STORAGE_MAX_BYTES", storageMaxBytes, &problem);
    smtpHost = envOr("ZENTU_SMTP_HOST", smtpHost);
    envNumber("ZENTU_SMTP_PORT", smtpPort, &problem);
    smtpUser = envOr("ZENTU_SMTP_USER", smtpUser);
    smtpPassword = envOr("ZENTU_SMTP_PASSWORD", smtpPassword);
    smtpPasswordFile = envOr("ZENTU_SMTP_PASSWORD_FILE", smtpPasswordFile);
    // Also normalises a value that came from the settings file, because the comparisons below and
    // in smtpPortOrDefault are case-sensitive: " TLS " becomes "tls".
    smtpTls = envOr("ZENTU_SMTP_TLS", smtpTls).trimmed().toLower();
    smtpCaFile = envOr("ZENTU_SMTP_CA_FILE", smtpCaFile);
    envNumber("ZENTU_SMTP_TIMEOUT_SECONDS", smtpTimeoutSeconds, &problem);
    smtpFrom = envOr("ZENTU_SMTP_FROM", smtpFrom);
    envNumber("ZENTU_OTP_RATE_PER_ADDRESS", otpRatePerAddress, &problem);
    envNumber("ZENTU_OTP_RATE_WINDOW_SECONDS", otpRateWindowSeconds, &problem);
    envNumber("ZENTU_MAIL_RATE_LIMIT", mailRateLimit, &problem);
    envNumber("ZENTU_MAIL_RATE_WINDOW_SECONDS", mailRateWindowSeconds, &problem);
    envNumber("ZENTU_UNVERIFIED_ACCOUNT_SECONDS", unverifiedAccountSeconds, &problem);
    envNumber("ZENTU_AUTH_CLEANUP_SECONDS", authCleanupSeconds, &problem);
    envNumber("ZENTU_DB_POOL_SIZE", dbPoolSize, &problem);
    envNumber("ZENTU_HTTP_WORKERS", httpWorkers, &problem);
    envNumber("ZENTU_REST_STATEMENT_TIMEOUT_MS", restStatementTimeoutMs, &problem);
    if (!problem.isEmpty())
        return problem;

    // Must be settled before the mailbox directory, whose default lies inside it.
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/zentu/backend";
    if (mailboxDir.isEmpty())
        mailboxDir = dataDir + "/mailbox";
    if (sqlDir.isEmpty())
        sqlDir = QStringLiteral(ZENTU_DEFAULT_SQL_DIR);

    if (databaseUrl.isEmpty())
        return QStringLiteral("no database address: set ZENTU_DB_URL or database_url");
    // The number readers check only that a value fits its type, so 0 and negative numbers get this
    // far for an int.
    if (otpRatePerAddress < 1 || otpRateWindowSeconds < 1 || mailRateLimit < 1 || mailRateWindowSeconds < 1
        || unverifiedAccountSeconds < 1 || authCleanupSeconds < 1 || smtpTimeoutSeconds < 1)
        return QStringLiteral("the rate limits, their windows, the account and mail times must be whole numbers above 0");
    // Waits until both sources have been read, as either may name the file. Its content replaces a
    // password given directly.
    if (!smtpPasswordFile.isEmpty()) {
        if (const QString problem = readPrivateFile(smtpPasswordFile, &smtpPassword); !problem.isEmpty())
            return QStringLiteral("smtp_password_file: ") + problem;
    }
    if (!publicUrl.isEmpty()) {
        const QUrl url(publicUrl, QUrl::StrictMode);
        // The @ is looked for in the whole text, so one in the path is refused as well as one that
        // marks a user.
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || publicUrl.contains(u'@'))
            return QStringLiteral("public_url must be an http or https address without a user, query or fragment: %1")
                .arg(publicUrl);
        publicUrl = url.toString(QUrl::FullyEncoded);
        // Cuts every slash at the end, so a path of "/app//" is kept as "/app" and the same
        // address has one spelling.
        while (publicUrl.endsWith(u'/'))
            publicUrl.chop(1);
    }
    // Parsed here only to check the text. An empty list alone is valid, since it means no proxies;
    // it is an error only together with a message.
    if (QString problem; TrustedProxies::parse(trustedProxies, &problem).isEmpty() && !problem.isEmpty())
        return QStringLiteral("trusted_proxies: ") + problem;
    if (smtpTls != QLatin1String("starttls") && smtpTls != QLatin1String("tls") && smtpTls != QLatin1String("none"))
        return QStringLiteral("smtp_tls must be starttls, tls or none");
    // Without TLS the password and the codes travel in clear: only to a server on this machine.
    if (!smtpHost.isEmpty() && smtpTls == QLatin1String("none") && !isLoopbackHost(smtpHost))
        return QStringLiteral("smtp_tls none is allowed only for a mail server on this machine (localhost or 127.0.0.1): "
                              "use starttls or tls for %1").arg(smtpHost);
    // The size is in bytes of UTF-8. A secret file that could not be read ends up here as size 0.
    if (jwtSecret.size() < 32)
        return QStringLiteral("the token secret is missing or shorter than 32 characters: set ZENTU_JWT_SECRET(_FILE) or jwt_secret(_file)");
    return {};
}

int Settings::effectiveHttpWorkers() const
{
    if (httpWorkers > 0)
        return httpWorkers;
    // One core still gets 2 threads, 6 cores get 6, and 16 are held to 8. A negative setting is
    // sized this way too, like 0.
    return qBound(2, QThread::idealThreadCount(), 8);
}

int Settings::effectiveDbPoolSize() const
{
    // About two connections per core keep PostgreSQL busy without queueing inside it.
    if (dbPoolSize > 0)
        return qMax(dbPoolSize, 1);
    // One core gives 4 connections, 6 cores give 12, and 24 cores would give 48 but are held to
    // 32.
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
    // Expects the lower-case spelling that load leaves in smtpTls; anything other than "tls" or
    // "none" falls to 587.
    return smtpTls == QLatin1String("tls") ? 465 : smtpTls == QLatin1String("none") ? 25 : 587;
}

bool Settings::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
