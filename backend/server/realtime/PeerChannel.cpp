#include "PeerChannel.h"

#include "Database.h"
#include "NotifyListener.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

PeerChannel::PeerChannel(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent), m_database(database), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_listener(new NotifyListener(std::move(conninfo), kChannel, QStringLiteral("the other server processes"),
                                    "zentu realtime peers", this))
{
    connect(m_listener, &NotifyListener::notified, this, &PeerChannel::accept);
    connect(m_listener, &NotifyListener::drained, this, &PeerChannel::flush);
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
    if (message.value(QLatin1String("from")).toString() == m_id)
        return;
    auto pending = std::make_shared<Pending>();
    m_heard.push_back(pending);
    if (!message.contains(QLatin1String("message_id"))) {
        pending->ready = true;
        pending->message = message;
        return;
    }
    const QByteArray id = QByteArray::number(qint64(message.value(QLatin1String("message_id")).toDouble()));
    QPointer<PeerChannel> self(this);
    m_database
        .run([id](PgConnection &connection) {
            const PgResult row = connection.exec("SELECT realtime.peer_message($1)", {id});
            return row.rows() == 1 && !row.isNull(0, 0) ? HttpResponse::rawJson(200, row.value(0, 0))
                                                        : HttpResponse::empty(404);
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            pending->ready = true;
            if (response.status == 200)
                pending->message = QJsonDocument::fromJson(response.body).object();
            else
                qWarning() << "realtime: a stored message of another server process could not be read";
            if (self)
                self->flush();
        });
}

void PeerChannel::flush()
{
    while (!m_heard.empty() && m_heard.front()->ready) {
        const QJsonObject message = m_heard.front()->message;
        m_heard.pop_front();
        if (!message.isEmpty())
            emit heard(message);
    }
}

void PeerChannel::send(QJsonObject message)
{
    message.insert(QLatin1String("from"), m_id);
    m_outbox.append(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!m_sending)
        sendQueued();
}

void PeerChannel::sendQueued()
{
    // One batch at a time, on one connection: the others hear them in the order they were sent.
    if (m_outbox.isEmpty()) {
        m_sending = false;
        return;
    }
    m_sending = true;
    const QList<QByteArray> batch = std::exchange(m_outbox, {});
    const QByteArray from = m_id.toUtf8();
    QPointer<PeerChannel> self(this);
    m_database
        .run([from, batch](PgConnection &connection) {
            for (const QByteArray &body : batch)
                connection.exec("SELECT realtime.peer_send($1, $2)", {from, body});
            return HttpResponse::empty(204);
        })
        .then(continuationContext(), [self](HttpResponse response) {
            if (response.status != 204)
                qWarning() << "realtime: a message to the other server processes was not sent:"
                           << response.body.left(300);
            if (self)
                self->sendQueued();
        });
}
