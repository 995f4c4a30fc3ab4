/*
 * Builds the requests and database rows that the storage tests share. Ordinary uploads go through
 * TestHttp with a percent-encoded name, while rawRequest writes HTTP/1.1 to a socket itself, so
 * the path reaches the server byte for byte. The row counters and the business helpers skip HTTP
 * and run SQL through the admin connection, which lets a test compare the server's answer with
 * what the database holds.
 */
#include "StorageFixture.h"

#include "TestBackend.h"

#include <QTcpSocket>
#include <QUrl>

namespace StorageFixture {

namespace {

// Keeps "/" unescaped so that folders stay separate path segments: "u/a b.png" becomes
// "u/a%20b.png".
QString encoded(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

} // namespace

QString objectPath(const QString &name)
{
    return "/storage/v1/object/user-assets/" + encoded(name);
}

QString publicPath(const QString &name)
{
    return "/storage/v1/object/public/user-assets/" + encoded(name);
}

TestReply upload(const QByteArray &bearer, const QString &name, const QByteArray &bytes,
                 const QByteArray &contentType, bool upsert, const QByteArray &method)
{
    TestHttp http(bearer);
    http.header("Content-Type", contentType).header("Cache-Control", "max-age=3600");
    // The header goes out with POST only, so `upsert` has no effect on a PUT.
    if (method == "POST")
        http.header("x-upsert", upsert ? "true" : "false");
    return http.request(method, objectPath(name), bytes);
}

TestReply rawRequest(const QByteArray &method, const QByteArray &path, const QByteArray &bearer,
                     const QByteArray &body)
{
    // The test URL must name its port, since QUrl::port() gives -1 when there is none.
    const QUrl base(TestBackend::url());
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    TestReply reply;
    if (!socket.waitForConnected(10000))
        return reply;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " + base.authority().toLatin1()
                         + "\r\nConnection: close\r\napikey: " + TestBackend::publishableKey()
                         + "\r\nContent-Type: image/png\r\nx-upsert: true\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n";
    if (!bearer.isEmpty())
        request += "Authorization: Bearer " + bearer + "\r\n";
    socket.write(request + "\r\n" + body);
    // Read until the announced body is complete (the server may keep the connection open).
    QByteArray answer;
    qsizetype headEnd = -1;
    // -1 means the head has not been parsed yet; it keeps the length from being worked out again
    // on later reads.
    qint64 length = -1;
    while (socket.waitForReadyRead(10000)) {
        answer += socket.readAll();
        headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd >= 0 && length < 0) {
            const QByteArray head = answer.left(headEnd).toLower();
            const qsizetype at = head.indexOf("\ncontent-length:");
            // 16 is the length of "\ncontent-length:", so the cut starts right after the colon.
            // Without that header the length counts as 0 and reading stops at the end of the head.
            length = at < 0 ? 0 : head.mid(at + 16, head.indexOf('\n', at + 1) - at - 16).trimmed().toLongLong();
        }
        // The 4 is the blank line "\r\n\r\n": with headEnd at 100 and a length of 5, reading stops
        // at 109 bytes.
        if (headEnd >= 0 && answer.size() - headEnd - 4 >= length)
            break;
    }
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    // "HTTP/1.1 404 Not Found" gives 404. If no complete head arrived, value() falls back to empty
    // items and the status is 0.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    reply.body = headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4);
    return reply;
}

int objectRows(const QString &name)
{
    auto db = TestBackend::admin();
    return db->exec("SELECT count(*) FROM storage.objects WHERE bucket_id = 'user-assets' AND name = $1",
                    {name.toUtf8()})
        .text(0, 0)
        .toInt();
}

int objectRowsUnder(const QString &prefix)
{
    auto db = TestBackend::admin();
    // starts_with compares literally and case-sensitively, so "_" or "%" in a prefix is no
    // wildcard as it would be with LIKE.
    return db->exec("SELECT count(*) FROM storage.objects WHERE bucket_id = 'user-assets' AND starts_with(name, $1)",
                    {prefix.toUtf8()})
        .text(0, 0)
        .toInt();
}

QString createBusiness(const QString &ownerId)
{
    auto db = TestBackend::admin();
    return db->exec("INSERT INTO public.businesses (owner_id, name) VALUES ($1, 'Storage test business') RETURNING id",
                    {ownerId.toUtf8()})
        .text(0, 0);
}

void addMembership(const QString &businessId, const QString &userId, const QString &status)
{
    auto db = TestBackend::admin();
    db->exec("INSERT INTO public.business_memberships (business_id, user_id, status) VALUES ($1, $2, $3)",
             {businessId.toUtf8(), userId.toUtf8(), status.toUtf8()});
}

} // namespace StorageFixture
