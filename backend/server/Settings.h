#pragma once

#include <QString>
#include <QByteArray>

// Where the server listens, which database it serves and its secrets.
// Read from an INI file (ZENTU_CONFIG or --config) and then from ZENTU_* variables,
// which win. There is no built-in secret: the token secret must be configured.
struct Settings {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 54321;
    QByteArray databaseUrl;
    QByteArray jwtSecret;
    QString publishableKey = QStringLiteral("sb_publishable_zentu_local");
    QString dataDir;
    QString mailboxDir;
    QString sqlDir;
    QString readyFile;
    QString siteUrl = QStringLiteral("http://127.0.0.1:3000");
    int accessTokenSeconds = 3600;
    int otpExpirySeconds = 600;
    int otpResendSeconds = 60;
    int otpMaxAttempts = 5;
    qint64 storageMaxBytes = 50LL * 1024 * 1024;
    QString smtpHost;
    int smtpPort = 25;
    QString smtpUser;
    QString smtpPassword;
    QString smtpFrom = QStringLiteral("Zentu <no-reply@localhost>");
    int dbPoolSize = 8;

    // Fills the settings; answers an empty text or what is missing.
    QString load(const QString &configFile = {});
    QString storageDir() const;
};
