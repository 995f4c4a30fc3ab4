/*
 * Drives a backend through its sign-in flows from outside: a code is requested over HTTP, the
 * message is read from the mailbox directory, and the code found in it is exchanged for a session.
 * Most HTTP helpers return the reply for the test to judge, while signInWithCode checks its two
 * steps itself. Setting a password runs the backend binary, and ageing a code changes its database
 * row. SecondServer runs another backend process with a temporary data directory; its requests
 * depend on the address its constructor read from the ready file, so tests check url() first.
 */
#include "AuthTestSupport.h"

#include "TestBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <QtCore/qtestsupport_core.h>

namespace AuthTest {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TestReply sendCode(const QString &email, const QJsonObject &extra, const QString &query)
{
    QJsonObject body{{"email", email}, {"create_user", true}, {"data", QJsonObject{}}};
    // Inserted after the defaults, so a member of the same name replaces one, for example
    // create_user set to false. `query` is appended as it stands and has to bring its own question
    // mark.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return TestHttp().post("/auth/v1/otp" + query, json(body));
}

// Takes the last match in name order as the newest, which relies on file names that sort by time.
// The address is lower-cased to match the names; no match gives an empty path.
QString mailPath(const QString &email)
{
    const QDir box(TestBackend::mailboxDir());
    QStringList names = box.entryList({"*" + email.toLower() + ".eml"}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : box.filePath(names.last());
}

QString latestMail(const QString &email)
{
    QFile file(mailPath(email));
    // An empty path fails to open too, so no mail and an unreadable mail both give an empty
    // string.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The digits must end a line and have only white space before them on it: "    123456" gives
// 123456, while digits within a sentence are passed over. No match gives an empty string.
QString codeIn(const QString &mail)
{
    static const QRegularExpression code(R"(^\s+(\d{6})\s*$)", QRegularExpression::MultilineOption);
    return code.match(mail).captured(1);
}

QString linkIn(const QString &mail)
{
    static const QRegularExpression link(R"((http://\S+/auth/v1/verify\?\S+))");
    return link.match(mail).captured(1);
}

TestReply verify(const QString &email, const QString &code)
{
    return TestHttp().post("/auth/v1/verify", json({{"type", "email"}, {"email", email}, {"token", code}}));
}

// Uses EXPECT because ASSERT cannot return from a function with a value; after a failed step the
// caller still gets whatever object the last reply held.
QJsonObject signInWithCode(const QString &email)
{
    const TestReply sent = sendCode(email);
    EXPECT_EQ(sent.status, 200) << sent.body.constData();
    // Reads the mailbox without waiting, so the message has to be there by the time the send is
    // answered.
    const TestReply verified = verify(email, codeIn(latestMail(email)));
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
    return verified.json().object();
}

TestReply token(const QString &grantType, const QJsonObject &body)
{
    return TestHttp().post("/auth/v1/token?grant_type=" + grantType, json(body));
}

TestReply user(const QByteArray &accessToken)
{
    return TestHttp(accessToken).get("/auth/v1/user");
}

TestReply logout(const QByteArray &accessToken, const QString &scope)
{
    return TestHttp(accessToken).request("POST", "/auth/v1/logout?scope=" + scope);
}

// Negative results mean there was no ordinary exit: -1 not started, -2 not finished within 30
// seconds, -3 crashed. `output` is left untouched for -1 and -2.
int setPassword(const QString &email, const QByteArray &password, QString *output)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZENTU_DB_URL", QString::fromUtf8(TestBackend::databaseUrl()));
    env.insert("ZENTU_JWT_SECRET", QString::fromUtf8(TestBackend::jwtSecret()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ZENTU_BACKEND_BINARY, {"user", "set-password", email});
    if (!process.waitForStarted(10000))
        return -1;
    process.write(password + "\n");
    // Closing the channel marks the end of input, so a child that reads to the end does not wait
    // for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return -2;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

QString locationOf(const QString &url, int *status)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // The redirect answer itself has to be the final reply, since following it would lose its
    // status and Location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On a timeout no status has arrived, so the caller sees 0 and an empty location. With the
    // loop as receiver, a timer still pending is dropped when the function returns.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

// Shifts the stored send time so that tests need not wait: with 60, a code sent at 12:05:00 reads
// as sent at 12:04:00.
void ageCode(const QString &email, int seconds)
{
    TestBackend::admin()->exec("UPDATE auth.one_time_codes SET sent_at = sent_at - make_interval(secs => $2::int) "
                               "WHERE email = lower($1)",
                               {email.toUtf8(), QByteArray::number(seconds)});
}

// Members are destroyed in reverse order, so the process object goes before the directory its
// server works in.
struct SecondServer::Private {
    QTemporaryDir dir;
    QProcess process;
};

// Blocks until the server has written its address, has stopped, or 60 seconds have passed. In the
// last two cases url() stays empty, which is also how tests recognise settings the server refused.
SecondServer::SecondServer(const QList<QPair<QString, QString>> &environment) : d(std::make_unique<Private>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZENTU_DB_URL", QString::fromUtf8(TestBackend::databaseUrl()));
    env.insert("ZENTU_JWT_SECRET", QString::fromUtf8(TestBackend::jwtSecret()));
    env.insert("ZENTU_PUBLISHABLE_KEY", QString::fromUtf8(TestBackend::publishableKey()));
    env.insert("ZENTU_DATA_DIR", d->dir.path());
    // Port 0 lets the system pick a free one, so the real address is known only from the ready
    // file.
    env.insert("ZENTU_PORT", "0");
    env.insert("ZENTU_READY_FILE", d->dir.filePath("ready"));
    // An inherited mailbox setting would send this server's mail elsewhere; mailboxDir() expects
    // it under the data directory.
    env.remove("ZENTU_MAILBOX_DIR");
    // Applied last, so a test can override any value set above.
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    d->process.setProcessEnvironment(env);
    d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    d->process.setStandardOutputFile(QProcess::nullDevice());
    d->process.start(ZENTU_BACKEND_BINARY, {"serve"});
    const QDeadlineTimer deadline(60000);
    while (m_url.isEmpty() && !deadline.hasExpired() && d->process.state() != QProcess::NotRunning) {
        QFile ready(d->dir.filePath("ready"));
        // A file that exists but has no text yet leaves the address empty, and the loop reads it
        // again.
        if (ready.open(QIODevice::ReadOnly))
            m_url = QString::fromUtf8(ready.readLine()).trimmed();
        else
            d->process.waitForFinished(100); // notices a server that stopped at once
    }
}

SecondServer::~SecondServer()
{
    // Asks first, kills after 10 seconds, then waits again so the process is gone before its
    // directory is removed.
    d->process.terminate();
    if (!d->process.waitForFinished(10000))
        d->process.kill();
    d->process.waitForFinished(5000);
}

QString SecondServer::mailboxDir() const
{
    return d->dir.filePath("mailbox");
}

int SecondServer::post(const QString &path, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(m_url + path)};
    request.setRawHeader("apikey", TestBackend::publishableKey());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace AuthTest

namespace AuthTest {

// The reply belongs to `manager`, which the caller has to keep alive until the answer has been
// read.
QNetworkReply *SecondServer::start(QNetworkAccessManager &manager, const QByteArray &method, const QString &path,
                                  const QByteArray &body, const QByteArray &accessToken)
{
    QNetworkRequest request{QUrl(m_url + path)};
    request.setRawHeader("apikey", TestBackend::publishableKey());
    if (!accessToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + accessToken);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return manager.sendCustomRequest(request, method, body);
}

TestReply SecondServer::request(const QByteArray &method, const QString &path, const QByteArray &body,
                                const QByteArray &accessToken)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = start(manager, method, path, body, accessToken);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    TestReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // Names are lower-cased so that tests can look up a header whatever case the server wrote.
    for (const auto &[name, value] : reply->rawHeaderPairs())
        answer.headers.append({name.toLower(), value});
    reply->deleteLater();
    return answer;
}

// Writes the request on a plain socket because QNetworkAccessManager offers no choice of source
// address. A failed bind or connection, or an answer cut short, returns `answer` unfilled; a
// complete one carries status and body but no headers.
TestReply SecondServer::postFrom(const QString &source, const QString &path, const QByteArray &body,
                                 const QByteArray &extraHeaders)
{
    const QUrl url(m_url);
    QTcpSocket socket;
    TestReply answer;
    if (!socket.bind(QHostAddress(source)))
        return answer;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(10000))
        return answer;
    socket.write("POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\napikey: "
                 + TestBackend::publishableKey() + "\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
    // The answer ends where its Content-Length says: the server may keep the connection open.
    QByteArray raw;
    // `split` is where the blank line starts and `length` the announced body size, both -1 until
    // seen. With 120 bytes before the blank line and a body of 15, reading stops at 139 bytes.
    qsizetype split = -1;
    qsizetype length = -1;
    while (length < 0 || raw.size() < split + 4 + length) {
        // Buffered data is checked first, because waitForReadyRead waits for new data and may find
        // none left to come.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(30000))
            break;
        raw += socket.readAll();
        if (split < 0 && (split = raw.indexOf("\r\n\r\n")) >= 0) {
            static const QRegularExpression contentLength(R"(\r\ncontent-length:\s*(\d+))",
                                                          QRegularExpression::CaseInsensitiveOption);
            // The cut keeps the line break ending the last header and leaves out the body, so body
            // text cannot pass for a length.
            const QRegularExpressionMatch match = contentLength.match(raw.left(split + 2));
            if (!match.hasMatch())
                return answer; // every answer here has a length
            length = match.captured(1).toLongLong();
        }
    }
    if (length < 0 || raw.size() < split + 4 + length)
        return answer;
    // "HTTP/1.1 " is nine characters long, so the three after it are the status.
    answer.status = raw.mid(9, 3).toInt();
    answer.body = raw.mid(split + 4, length);
    return answer;
}

} // namespace AuthTest
