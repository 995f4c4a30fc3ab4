/*
 * Runs a local HTTP server that records what it receives and replies through handlers looked up by
 * exact path. A request is logged first, then answered at once, refused with 404 when its path has
 * no handler, or parked when the handler returns nothing. Parked responders wait in arrival order
 * until a test releases one from either end, which lets it choose the order in which replies
 * arrive. Two free functions build the JSON rows and pages used as reply bodies.
 */
#include "FakePartyBackend.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

FakePartyBackend::FakePartyBackend()
{
    // Port 0 lets the system pick a free port; the one returned is kept for url().
    m_port = listen(QHostAddress::LocalHost, 0);
    // Registered like any other handler, so a later on() for the same path replaces it.
    on(QStringLiteral("/rest/v1/rpc/get_app_context"), [](const Request &) -> std::optional<Reply> {
        const QJsonObject business{{"business_id", businessId}, {"business_name", "Tea House"}, {"role", "owner"},
                                   {"permissions", QJsonArray()}, {"owner_user_id", userId}};
        return Reply{200, QJsonObject{{"role", "owner"},
                                      {"effective_user_id", userId},
                                      {"active_business_id", businessId},
                                      {"active_business_name", "Tea House"},
                                      {"permissions", QJsonArray()},
                                      {"available_businesses", QJsonArray{business}}}};
    });
}

FakePartyBackend::~FakePartyBackend()
{
    for (QTcpServer *listener : servers())
        listener->close();
}

QString FakePartyBackend::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<FakePartyBackend::Request> FakePartyBackend::received(const QString &path) const
{
    QList<Request> matching;
    for (const Request &r : m_received)
        if (r.path == path)
            matching << r;
    return matching;
}

void FakePartyBackend::releaseOldest(const Reply &reply)
{
    // With nothing parked the reply is dropped, so a test should wait for heldCount() to rise
    // first.
    if (m_held.empty())
        return;
    std::unique_ptr<QHttpServerResponder> responder = std::move(m_held.front());
    m_held.erase(m_held.begin());
    answer(*responder, reply);
}

void FakePartyBackend::releaseNewest(const Reply &reply)
{
    if (m_held.empty())
        return;
    // With A and then B parked, B is answered here and A stays waiting.
    std::unique_ptr<QHttpServerResponder> responder = std::move(m_held.back());
    m_held.pop_back();
    answer(*responder, reply);
}

bool FakePartyBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A body that is not a JSON object is recorded as an empty object.
    Request r{request.url().path(), request.url().query(QUrl::FullyDecoded),
              QJsonDocument::fromJson(request.body()).object()};
    m_received << r;
    // On the heap because a parked responder must outlive this call.
    auto responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    const auto handler = m_handlers.constFind(r.path);
    if (handler == m_handlers.constEnd()) {
        answer(*responder, {404, QJsonObject{{"code", "PGRST202"}, {"message", "Could not find " + r.path}}});
        return true;
    }
    if (const std::optional<Reply> reply = (*handler)(r))
        answer(*responder, *reply);
    else
        m_held.push_back(std::move(responder));
    // True even for a parked request: it counts as handled, and the reply may follow later.
    return true;
}

void FakePartyBackend::answer(QHttpServerResponder &responder, const Reply &reply)
{
    // QJsonDocument holds only an array or object, so a bare value is wrapped and the brackets cut
    // off: 5 becomes [5], then 5. A default Reply body is sent as null.
    const QByteArray body = reply.body.isArray() ? QJsonDocument(reply.body.toArray()).toJson(QJsonDocument::Compact)
                            : reply.body.isObject() ? QJsonDocument(reply.body.toObject()).toJson(QJsonDocument::Compact)
                                                    : QJsonDocument(QJsonArray{reply.body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
}

QJsonObject partyRow(qint64 id, const QString &name, bool archived)
{
    return {{"id", id},           {"name", name},  {"phone", ""},         {"email", ""},
            {"address", ""},      {"state", ""},   {"gst_number", ""},    {"credit_due_days", QJsonValue()},
            {"notes", ""},        {"is_archived", archived}, {"created_at", "2026-01-01T00:00:00Z"},
            {"business_id", FakePartyBackend::businessId}};
}

QJsonObject searchPage(const QString &prefix, int from, int to, qint64 total)
{
    QJsonArray rows;
    // Numbers are padded to three digits, so prefix "Cust" and n = 7 give "Cust 007". If from
    // exceeds to, the page has no rows, while total is still sent as given.
    for (int n = from; n <= to; ++n)
        rows << partyRow(n, QStringLiteral("%1 %2").arg(prefix).arg(n, 3, 10, QLatin1Char('0')));
    return {{"data", rows}, {"total_count", total}};
}
