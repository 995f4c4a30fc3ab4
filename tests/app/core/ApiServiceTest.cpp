// ApiService against a tiny local HTTP server that answers canned replies and records what
// it received, so every status and body rule can be checked in one table.
#include "BackendClient.h"
#include "SessionStore.h"
#include "services/core/ApiService.h"
#include "utils/AppException.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QTemporaryDir>
#include "AwaitTask.h"
#include <gtest/gtest.h>

namespace {

// Gives the same canned reply to whatever is asked and keeps a copy of each request. The reply
// fields are read at the time of answering, so a test can change them between calls without
// restarting the server.
class CannedServer : public QAbstractHttpServer {
public:
    struct Received {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Header names are compared without regard to case, as HTTP requires, and the first match
        // wins. A missing header gives an empty value, which the tests use to show that it was not
        // sent.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool silent = false;      // never answer (for the time-out)
    QList<Received> received;

    // Port 0 lets the system choose a free one, so test runs side by side do not collide. The
    // result is the port actually taken, or 0 if listening failed.
    quint16 start() { return listen(QHostAddress::LocalHost, 0); }

protected:
    // Records first and answers second, so a request that is never answered is still counted.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        Received r;
        // Methods that ApiService is not tested with all become "OTHER", which no expectation
        // matches.
        r.method = request.method() == QHttpServerRequest::Method::Post     ? "POST"
                   : request.method() == QHttpServerRequest::Method::Put    ? "PUT"
                   : request.method() == QHttpServerRequest::Method::Delete ? "DELETE"
                                                                              : "OTHER";
        r.path = request.url().path();
        // Kept percent-encoded, so a test can check that reserved characters were escaped by the
        // client.
        r.query = request.url().query(QUrl::FullyEncoded);
        for (const auto &[name, value] : request.headers())
            r.headers.append({name, value});
        r.body = request.body();
        received.append(r);
        // True means the request was handled, so the server sends nothing in its place; the client
        // is left waiting until its own time-out.
        if (silent)
            return true;
        auto responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        responder.writeHeader("Content-Type", contentType);
        // Sent for an empty body too, as 0, so the client knows the reply is complete without
        // waiting for the connection to close.
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(body);
        return true;
    }
    // The base class demands this one, but handleRequest returns true on each path, so no request
    // is left over for it.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

enum class Method { Post, Put, Delete };

// Body and query are taken by value so that the coroutine owns its copies; a reference to a
// caller's temporary could dangle once the task is suspended. POST uses the body and DELETE the
// query; what the chosen method has no use for is ignored.
QCoro::Task<QJsonObject> send(Method method, std::optional<QJsonObject> body = std::nullopt,
                              QList<QPair<QString, QString>> query = {})
{
    // Each call made in its own statement: GCC 12 destroys temporaries of an awaited expression
    // twice.
    const QString businesses = QStringLiteral("/app/businesses");
    const QString member = QStringLiteral("/app/businesses/b1/members/m1");
    switch (method) {
    case Method::Post: {
        auto task = ApiService::post(businesses, body);
        co_return co_await std::move(task);
    }
    case Method::Put: {
        // PUT is given an object in any case, so a missing body becomes an empty object here,
        // while POST passes on that there is none.
        const QJsonObject sent = body.value_or(QJsonObject{});
        auto task = ApiService::put(member, sent);
        co_return co_await std::move(task);
    }
    case Method::Delete: {
        auto task = ApiService::delete_(member, query);
        co_return co_await std::move(task);
    }
    }
    // Not reached for the three methods; it gives the coroutine a result on the path after the
    // switch.
    co_return {};
}

// Each test gets a new server, so its list of received requests starts empty, and the address of
// that server is passed to ApiService through the environment.
class ApiServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must listen before the address is set, because the port is known only then.
        // If it cannot listen, the assertion keeps the test body from running.
        port = server.start();
        ASSERT_NE(port, 0);
        // A trailing "/" on the configured address is dropped before paths are appended.
        qputenv("ZENTU_API_URL", QStringLiteral("http://127.0.0.1:%1/api/v1//").arg(port).toUtf8());
    }
    // The environment belongs to the whole process, so a value left behind would send later tests
    // to a server that is gone.
    void TearDown() override { qunsetenv("ZENTU_API_URL"); }

    CannedServer server;
    quint16 port = 0;
};

} // namespace

// POST succeeds with 200 or 201, PUT and DELETE with 200 alone, and even 204 is a failure. An
// empty body on success reads as an empty object, while any other body that is not an object is a
// type error. A failure shows the reply's message, 42 becoming "42", or "Request failed" when
// there is no usable one.
TEST_F(ApiServiceTest, StatusAndBodyRules)
{
    enum class Outcome { Object, Failure, TypeFailure };
    const struct {
        const char *name;
        Method method;
        int status;
        QByteArray body;
        Outcome outcome;
        QJsonObject object;    // for Object
        const char *message;   // for Failure
    } cases[] = {
        {"post 200 object", Method::Post, 200, R"({"id":"b1","name":"Tea"})", Outcome::Object,
         {{"id", "b1"}, {"name", "Tea"}}, nullptr},
        {"post 201 empty body", Method::Post, 201, "", Outcome::Object, {}, nullptr},
        {"post 201 object", Method::Post, 201, R"({"id":"b2"})", Outcome::Object, {{"id", "b2"}}, nullptr},
        {"post 204 is no success", Method::Post, 204, "", Outcome::Failure, {}, "Request failed"},
        {"put 200 empty body", Method::Put, 200, "", Outcome::Object, {}, nullptr},
        {"put 201 with message", Method::Put, 201, R"({"message":"Created"})", Outcome::Failure, {}, "Created"},
        {"put 201 empty body", Method::Put, 201, "", Outcome::Failure, {}, "Request failed"},
        {"delete 200 object", Method::Delete, 200, R"({"deleted":true})", Outcome::Object, {{"deleted", true}}, nullptr},
        {"delete 204", Method::Delete, 204, "", Outcome::Failure, {}, "Request failed"},
        {"delete 201", Method::Delete, 201, R"({"message":"Odd"})", Outcome::Failure, {}, "Odd"},
        {"500 with text message", Method::Post, 500, R"({"message":"Business limit reached","code":"x"})",
         Outcome::Failure, {}, "Business limit reached"},
        {"400 html body", Method::Post, 400, "<html><body>Bad Request</body></html>", Outcome::Failure, {},
         "Request failed"},
        {"400 object without message", Method::Post, 400, R"({"error":"bad"})", Outcome::Failure, {}, "Request failed"},
        {"400 null message", Method::Post, 400, R"({"message":null})", Outcome::Failure, {}, "Request failed"},
        {"400 array body", Method::Post, 400, R"(["message"])", Outcome::Failure, {}, "Request failed"},
        {"422 number message as text", Method::Post, 422, R"({"message":42})", Outcome::Failure, {}, "42"},
        {"403 empty body", Method::Delete, 403, "", Outcome::Failure, {}, "Request failed"},
        {"200 array is a type error", Method::Post, 200, "[1,2]", Outcome::TypeFailure, {}, nullptr},
        {"200 text is a type error", Method::Put, 200, R"("ok")", Outcome::TypeFailure, {}, nullptr},
        {"200 not json", Method::Delete, 200, "ok", Outcome::TypeFailure, {}, nullptr},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.body = c.body;
        try {
            const QJsonObject answer = awaitTask(send(c.method));
            // Reached only when nothing was thrown, so a case that should have failed is reported
            // here together with the answer it got.
            EXPECT_EQ(c.outcome, Outcome::Object) << "answered " << QJsonDocument(answer).toJson().toStdString();
            EXPECT_EQ(answer, c.object);
        } catch (const TypeError &) {
            // Caught apart from AppException, so that a reply of the wrong shape is not mistaken
            // for a refused request.
            EXPECT_EQ(c.outcome, Outcome::TypeFailure);
        } catch (const AppException &e) {
            EXPECT_EQ(c.outcome, Outcome::Failure) << e.message().toStdString();
            // The message is null for the cases that should not fail. If one of them does, the
            // check keeps the null pointer out of the string concatenation below, and the outcome
            // above reports the mistake.
            if (c.message) {
                EXPECT_EQ(e.message().toStdString(), c.message);
                EXPECT_EQ(e.toString().toStdString(), std::string("Exception: ") + c.message);
            }
        }
    }
}

TEST_F(ApiServiceTest, RequestsCarryPathJsonBodyAndQuery)
{
    server.status = 200;
    server.body = "{}";

    // The four calls are awaited one after the other, so their order here is the index used in the
    // checks below.
    awaitTask(send(Method::Post, QJsonObject{{"name", "Tea & Co"}, {"state", "Kerala"}}));
    awaitTask(send(Method::Post));
    awaitTask(send(Method::Delete, std::nullopt, {{"permanent", "true"}}));
    // The value holds "&", "=", a space and "+", which would split it or be read as something else
    // if they were sent unescaped.
    awaitTask(send(Method::Delete, std::nullopt, {{"note", "a&b=c d+e"}}));
    ASSERT_EQ(server.received.size(), 4);

    const auto &post = server.received[0];
    EXPECT_EQ(post.method, "POST");
    // The configured address ends in two slashes, yet the path has no doubled one.
    EXPECT_EQ(post.path, QStringLiteral("/api/v1/app/businesses"));
    EXPECT_EQ(post.header("content-type"), "application/json");
    // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(post.body).object(), (QJsonObject{{"name", "Tea & Co"}, {"state", "Kerala"}}));
    EXPECT_TRUE(post.header("authorization").isEmpty()) << "nobody is signed in";

    EXPECT_TRUE(server.received[1].body.isEmpty()) << "no body when none is given";

    const auto &remove = server.received[2];
    EXPECT_EQ(remove.method, "DELETE");
    EXPECT_EQ(remove.path, QStringLiteral("/api/v1/app/businesses/b1/members/m1"));
    EXPECT_EQ(remove.query, QStringLiteral("permanent=true"));

    // An id placed in a path must remain one segment. Its slashes become "%2F", so
    // "../account/delete" cannot climb to another route, while an ordinary id passes unchanged.
    EXPECT_EQ(ApiService::segment(QStringLiteral("../account/delete")), QStringLiteral("..%2Faccount%2Fdelete"));
    EXPECT_EQ(ApiService::segment(QStringLiteral("6f1c2a9e-0000")), QStringLiteral("6f1c2a9e-0000"));
    // Escaping cannot help with these: dots are left as they are, and an empty segment vanishes
    // between two slashes. They are refused instead.
    for (const char *unsafe : {"", ".", ".."})
        EXPECT_THROW(ApiService::segment(QString::fromLatin1(unsafe)), AppException) << unsafe;

    // Reserved characters stay inside their value.
    const QUrlQuery escaped(server.received[3].query);
    // One item after decoding shows that the "&" did not start a second parameter.
    EXPECT_EQ(escaped.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(escaped.queryItemValue(QStringLiteral("note"), QUrl::FullyDecoded), QStringLiteral("a&b=c d+e"));
}

// Stores a session on disk, lets BackendClient pick it up, and sends one call with the client
// running and one after it was shut down.
TEST_F(ApiServiceTest, BearerTokenOfTheCurrentSessionIsReadAtEachCall)
{
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("prefs.ini"));
    BackendOptions options;
    options.settingsFile = settingsFile;
    options.storageKey = QStringLiteral("api-service-test");
    // The client points at the same canned server, so a refresh request of its own would end up
    // among the recorded ones and upset the count.
    options.autoRefreshToken = false;
    {
        // The inner scope ends the store before the client opens the same settings file.
        SessionStore store(options.storageKey, settingsFile);
        AuthSession session;
        session.accessToken = QStringLiteral("access-token-1");
        session.refreshToken = QStringLiteral("refresh-token-1");
        session.expiresIn = 3600;
        // Absolute seconds, an hour ahead, so the session has not expired when it is restored.
        session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        session.user = AuthUser::fromMap(QJsonObject{{"id", "00000000-0000-0000-0000-000000000001"},
                                                     {"email", "owner@example.test"}});
        store.save(session);
    }
    // Uses the storage key and settings file of the store above; with a different one the saved
    // session would not be found.
    BackendClient::initialize(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("key"), options);

    server.body = "{}";
    awaitTask(send(Method::Post));
    // Without the client there is no session any more. The second call must go out without a
    // token, which shows that ApiService does not keep the one it used before.
    BackendClient::shutdown();
    awaitTask(send(Method::Post));

    ASSERT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received[0].header("authorization"), "Bearer access-token-1");
    EXPECT_TRUE(server.received[1].header("authorization").isEmpty());
}

TEST_F(ApiServiceTest, TimeOutAndRefusedConnectionPassOnTheClientsError)
{
    server.silent = true;
    try {
        // Calls ApiService directly, since send has no way to pass a time limit; 200 ms keeps the
        // test short.
        awaitTask(ApiService::post(QStringLiteral("/app/businesses"), std::nullopt, std::chrono::milliseconds(200)));
        FAIL() << "a request without an answer must fail";
    } catch (const AppException &e) {
        // "Request failed" stands for a reply without a usable message. Here no reply came at all,
        // so the client's own error text has to be passed on.
        EXPECT_NE(e.message(), QStringLiteral("Request failed"));
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The unanswered request was recorded once, so the time-out did not lead to a second attempt.
    EXPECT_EQ(server.received.size(), 1) << "nothing is retried";

    // With the listeners closed, the port taken in SetUp refuses connections, while the configured
    // address still points at it.
    for (QTcpServer *listener : server.servers())
        listener->close();
    try {
        awaitTask(send(Method::Put));
        FAIL() << "a refused connection must fail";
    } catch (const AppException &e) {
        // A refused connection follows the same rule as the time-out: its own text, not the
        // general one.
        EXPECT_NE(e.message(), QStringLiteral("Request failed"));
    }
}
