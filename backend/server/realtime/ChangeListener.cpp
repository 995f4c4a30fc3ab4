#include "ChangeListener.h"

#include "Database.h"
#include "NotifyListener.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

ChangeListener::ChangeListener(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent), m_database(database),
      m_listener(new NotifyListener(std::move(conninfo), kChannel, QStringLiteral("table changes"),
                                    "zentu realtime listener", this))
{
    connect(m_listener, &NotifyListener::notified, this, &ChangeListener::accept);
    connect(m_listener, &NotifyListener::drained, this, &ChangeListener::flush);
}

ChangeListener::~ChangeListener() = default;

bool ChangeListener::start()
{
    return m_listener->start();
}

bool ChangeListener::isListening() const
{
    return m_listener->isListening();
}

void ChangeListener::accept(const QByteArray &payload)
{
    const QJsonObject change = QJsonDocument::fromJson(payload).object();
    auto pending = std::make_shared<Pending>();
    m_queue.push_back(pending);
    if (!change.contains("change_id")) {
        pending->ready = true;
        pending->change = change;
        return;
    }
    const QByteArray id = QByteArray::number(qint64(change.value("change_id").toDouble()));
    QPointer<ChangeListener> self(this);
    m_database
        .run([id](PgConnection &connection) {
            const PgResult row = connection.exec("SELECT payload::text FROM realtime.changes WHERE id = $1", {id});
            return row.rows() == 1 ? HttpResponse::rawJson(200, row.value(0, 0)) : HttpResponse::empty(404);
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            pending->ready = true;
            if (response.status == 200)
                pending->change = QJsonDocument::fromJson(response.body).object();
            else
                qWarning() << "realtime: a stored change could not be read";
            if (self)
                self->flush();
        });
}

void ChangeListener::flush()
{
    while (!m_queue.empty() && m_queue.front()->ready) {
        const QJsonObject change = m_queue.front()->change;
        m_queue.pop_front();
        if (!change.isEmpty())
            emit changed(change);
    }
}
