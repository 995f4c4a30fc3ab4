#pragma once

#include <QString>
#include <QByteArray>

// Where the server listens, which database it serves and its secrets.
// Read from a settings file (ZENTU_CONFIG or --config, see SettingsFile) and then from ZENTU_*
// variables, which win. There is no built-in secret: the token secret must be configured.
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
    // Where clients reach this server (behind a load balancer, the balancer's address): the
    // mailed sign-in links point there. Empty: where the server listens.
    QString publicUrl;
    // Proxies whose X-Forwarded-For names the client (TrustedProxies); empty: none.
    QString trustedProxies;
    int accessTokenSeconds = 3600;
    int otpExpirySeconds = 600;
    int otpResendSeconds = 60;
    int otpMaxAttempts = 5;
    // How long a realtime client dropped for reading too slowly has to read its close frame
    // before the socket is cut.
    int realtimeCloseGraceMs = 10000;
    // On SIGTERM or SIGINT, how long the requests already taken (and the close frames to the
    // realtime clients) have to finish before the process ends all the same.
    int stopGraceMs = 10000;
    qint64 storageMaxBytes = 50LL * 1024 * 1024;
    // Sign-in code requests per client address in a window (password sign-ins are counted
    // apart, against the same limit), and mails sent by the service (codes, address changes)
    // in a window, whoever asks.
    int otpRatePerAddress = 30;
    int otpRateWindowSeconds = 300;
    int mailRateLimit = 100;
    int mailRateWindowSeconds = 3600;
    // Accounts whose code was never used are removed after this long, with their mail.
    int unverifiedAccountSeconds = 24 * 3600;
    int authCleanupSeconds = 600;
    QString smtpHost;
    int smtpPort = 0;          // 0: 587 for starttls, 465 for tls, 25 for none
    QString smtpUser;
    QString smtpPassword;      // or read from smtp_password_file, which only its owner may read
    QString smtpPasswordFile;
    QString smtpTls = QStringLiteral("starttls");  // starttls | tls | none (a server on this machine only)
    QString smtpCaFile;        // extra certificates to trust; the system's are always trusted
    int smtpTimeoutSeconds = 30;
    QString smtpFrom = QStringLiteral("Zentu <no-reply@localhost>");
    // Database connections of the REST interface, and the threads that read HTTP requests;
    // 0 sizes them from the machine's cores.
    int dbPoolSize = 0;
    int httpWorkers = 0;
    // The longest a REST statement may run, in milliseconds (0: no limit); the hosted backend
    // gives signed-in users 8 s.
    int restStatementTimeoutMs = 8'000;

    int effectiveHttpWorkers() const;
    int effectiveDbPoolSize() const;

    // Fills the settings; answers an empty text or what is missing.
    QString load(const QString &configFile = {});
    QString storageDir() const;
    int smtpPortOrDefault() const;
    // Whether `host` names this machine (loopback), where mail may travel without TLS.
    static bool isLoopbackHost(const QString &host);

private:
    QString loadFile(const QString &path);
};
