/*
 * Keeps messages in a line by arrival and emits them from its head. add() gives each message a
 * place; one that names a stored row is filled in by a database read, whose continuation calls
 * flush(). A message that came complete waits for the caller's flush(), as add() emits nothing
 * itself.
 */
#include "StoredInOrder.h"

#include "Database.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

StoredInOrder::StoredInOrder(Database &database, QString idKey, QByteArray readSql, QString what, QObject *parent)
    : QObject(parent), m_database(database), m_idKey(std::move(idKey)), m_readSql(std::move(readSql)),
      m_what(std::move(what))
{
}

void StoredInOrder::add(const QJsonObject &message)
{
    auto pending = std::make_shared<Pending>();
    m_line.push_back(pending);
    if (!message.contains(m_idKey)) {
        pending->ready = true;
        pending->message = message;
        return;
    }
    const QByteArray id = QByteArray::number(qint64(message.value(m_idKey).toDouble()));
    QPointer<StoredInOrder> self(this);
    m_database
        .run([id, sql = m_readSql](PgConnection &connection) {
            const PgResult row = connection.exec(sql, {id});
            return row.rows() == 1 && !row.isNull(0, 0) ? HttpResponse::rawJson(200, row.value(0, 0))
                                                        : HttpResponse::empty(404);
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            // Set even when the read failed: the message then stays empty and flush() drops it,
            // where an unready place would hold up everything behind it.
            pending->ready = true;
            if (response.status == 200)
                pending->message = QJsonDocument::fromJson(response.body).object();
            else if (self)
                qWarning().noquote() << "realtime: a stored" << self->m_what << "could not be read";
            if (self)
                self->flush();
        });
}

void StoredInOrder::flush()
{
    // With A still being read and B complete, nothing goes out; once A is ready, one call emits A,
    // then B.
    while (!m_line.empty() && m_line.front()->ready) {
        const QJsonObject message = m_line.front()->message;
        // Removed before the signal, so a slot that calls back into add() or flush() does not meet
        // this message again.
        m_line.pop_front();
        if (!message.isEmpty())
            emit ready(message);
    }
}
