#pragma once

#include "TestHttp.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Steps of the sign-in flows, driven over HTTP against the running test backend.
namespace AuthTest {

// POST /auth/v1/otp for `email` with extra body members; answers the reply.
TestReply sendCode(const QString &email, const QJsonObject &extra = {}, const QString &query = {});
// The newest message in the mailbox for `email` (empty when none).
QString latestMail(const QString &email);
QString mailPath(const QString &email);
// The six-digit code and the sign-in link of a message.
QString codeIn(const QString &mail);
QString linkIn(const QString &mail);

TestReply verify(const QString &email, const QString &code);
// Code mailed and verified: the session reply (fails the test when a step fails).
QJsonObject signInWithCode(const QString &email);

TestReply token(const QString &grantType, const QJsonObject &body);
TestReply user(const QByteArray &accessToken);
TestReply logout(const QByteArray &accessToken, const QString &scope = "local");

// Runs "zentu-backend user set-password EMAIL" with `password` on standard input; answers the
// exit status, and its output in `output` when given.
int setPassword(const QString &email, const QByteArray &password, QString *output = nullptr);

// GET without following redirects; answers the Location header's value and the status.
QString locationOf(const QString &url, int *status = nullptr);

// Moves the address's last code send back by `seconds`, as if time had passed.
void ageCode(const QString &email, int seconds);

QByteArray json(const QJsonObject &object);

// Runs the event loop until `condition` holds; false when `timeoutMs` passed first.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

// A second zentu-backend process on the same database, with its own mailbox; stopped when
// the object goes.
class SecondServer {
public:
    // `environment` adds to or overrides the test backend's settings.
    explicit SecondServer(const QList<QPair<QString, QString>> &environment = {});
    ~SecondServer();
    QString url() const { return m_url; }
    QString mailboxDir() const;
    // POST to this server with the publishable key; answers the status.
    int post(const QString &path, const QByteArray &body);
    // A request with the publishable key (and the signed-in user's `accessToken` when given),
    // answered once it is done.
    TestReply request(const QByteArray &method, const QString &path, const QByteArray &body,
                      const QByteArray &accessToken = {});
    // The same request left in flight on `manager` (its answer comes while the event loop runs).
    QNetworkReply *start(QNetworkAccessManager &manager, const QByteArray &method, const QString &path,
                         const QByteArray &body, const QByteArray &accessToken = {});
    // A POST with the publishable key sent from the loopback address `source` (e.g. 127.0.0.2),
    // so a test can act as several client addresses.
    // `extraHeaders`: further header lines, each ending in "\r\n".
    TestReply postFrom(const QString &source, const QString &path, const QByteArray &body,
                       const QByteArray &extraHeaders = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_url;
};

} // namespace AuthTest
