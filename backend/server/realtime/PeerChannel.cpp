/*
 * Exchanges messages with the other server processes through the database. Outgoing messages are
 * stamped with this object's random id and put in m_outbox, which is emptied a batch at a time,
 * either in the background by sendQueued() or at once by flushNow(). Incoming notifications pass
 * accept(), which drops those bearing the own id, and StoredInOrder, before heard() is emitted.
 * m_sending and m_batch tie the two ways of sending together, so that their order holds.
 */
#include "PeerChannel.h"

#include "Database.h"
#include "NotifyListener.h"
#include "StoredInOrder.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

namespace {

// One batch of messages, in order, on one connection.
HttpResponse sendBatch(PgConnection &connection, const QByteArray &from, const QList<QByteArray> &batch)
{
    for (const QByteArray &body : batch)
        connection.exec("SELECT realtime.peer_send($1, $2)", {from, body});
    return HttpResponse::empty(204);
}

} // namespace

PeerChannel::PeerChannel(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent), m_database(database), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_listener(new NotifyListener(std::move(conninfo), kChannel, QStringLiteral("the other server processes"),
                                    "zentu realtime peers", this)),
      m_arrivals(new StoredInOrder(database, QStringLiteral("message_id"), "SELECT realtime.peer_message($1)",
                                   QStringLiteral("message of another server process"), this))
{
    connect(m_listener, &NotifyListener::notified, this, &PeerChannel::accept);
    connect(m_listener, &NotifyListener::drained, m_arrivals, &StoredInOrder::flush);
    connect(m_arrivals, &StoredInOrder::ready, this, &PeerChannel::heard);
    // Passed on because messages may have been missed while the line was down.
    connect(m_listener, &NotifyListener::reopened, this, &PeerChannel::reopened);
}

PeerChannel::~PeerChannel() = default;

bool PeerChannel::start()
{
    return m_listener->start();
}

bool PeerChannel::isListening() const
{
    return m_listener->isListening();
}

void PeerChannel::accept(const QByteArray &payload)
{
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    if (message.value(QLatin1String("from")).toString() != m_id)
        m_arrivals->add(message);
}

void PeerChannel::send(QJsonObject message)
{
    message.insert(QLatin1String("from"), m_id);
    // While a batch is on its way the message only waits here: if B and C are sent during A's
    // call, they leave together as the next batch.
    m_outbox.append(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!m_sending)
        sendQueued();
}

void PeerChannel::sendNow(QJsonObject message)
{
    message.insert(QLatin1String("from"), m_id);
    // It joins the end of the outbox, so messages still queued by send() go out ahead of it in the
    // same call.
    m_outbox.append(QJsonDocument(message).toJson(QJsonDocument::Compact));
    flushNow();
}

void PeerChannel::flushNow()
{
    // After the batch on its way, or the others could hear it after what follows.
    if (m_sending)
        m_batch.waitForFinished();
    // Emptied before the call, so the continuation of an earlier batch finds nothing to send
    // twice. A batch that fails is logged and not put back.
    const QList<QByteArray> batch = std::exchange(m_outbox, {});
    if (batch.isEmpty())
        return;
    const QByteArray from = m_id.toUtf8();
    // Blocks the caller until the database has answered.
    const HttpResponse response =
        m_database.runNow([from, batch](PgConnection &connection) { return sendBatch(connection, from, batch); });
    if (response.status != 204)
        qWarning() << "realtime: the other server processes were not told:" << response.body.left(300);
}

void PeerChannel::sendQueued()
{
    // One batch at a time, on one connection: the others hear them in the order they were sent.
    if (m_outbox.isEmpty()) {
        // The chain of batches ends here, and the next send() starts a new one.
        m_sending = false;
        return;
    }
    m_sending = true;
    const QList<QByteArray> batch = std::exchange(m_outbox, {});
    const QByteArray from = m_id.toUtf8();
    QPointer<PeerChannel> self(this);
    // The future is kept so that flushNow() can wait for this batch.
    m_batch = m_database.run([from, batch](PgConnection &connection) { return sendBatch(connection, from, batch); });
    m_batch.then(continuationContext(), [self](HttpResponse response) {
        // A failure does not stop the chain: the messages queued meanwhile are still sent.
        if (response.status != 204)
            qWarning() << "realtime: a message to the other server processes was not sent:" << response.body.left(300);
        if (self)
            self->sendQueued();
    });
}
