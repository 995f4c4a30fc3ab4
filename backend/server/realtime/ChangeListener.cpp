/*
 * Turns what the database announces into two signals. Row changes from the log stream pile up in
 * m_unshaped, are taken off in batches, shaped by one database call at a time and emitted with
 * changed(). Broadcasts take a path of their own: the notify listener feeds StoredInOrder, whose
 * messages go out with broadcastSent(). Nothing orders a broadcast against a row change. Two
 * things steer the first path: m_busy admits a single batch, and the length of m_unshaped pauses
 * and resumes the stream.
 */
#include "ChangeListener.h"

#include "Database.h"
#include "NotifyListener.h"
#include "StoredInOrder.h"
#include "WalChangeStream.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

ChangeListener::ChangeListener(QByteArray conninfo, Database &database,
                               std::function<bool(const QString &schema, const QString &table)> followed, QObject *parent)
    : QObject(parent), m_shaping(database.conninfo(), 1), m_stream(new WalChangeStream(conninfo, std::move(followed), this)),
      m_listener(new NotifyListener(std::move(conninfo), kChannel, QStringLiteral("broadcasts from the database"),
                                    "zentu realtime listener", this)),
      m_arrivals(new StoredInOrder(database, QStringLiteral("change_id"),
                                   "SELECT payload::text FROM realtime.changes WHERE id = $1", QStringLiteral("change"), this))
{
    connect(m_stream, &WalChangeStream::rowChanged, this, [this](const QJsonObject &change) {
        m_unshaped.append(change);
        // The change that reaches the limit is already in the queue, so none is lost by pausing
        // here; shapeNext() resumes the stream once enough have been taken off.
        if (m_unshaped.size() >= kMaxUnshaped)
            m_stream->pause();
    });
    connect(m_stream, &WalChangeStream::drained, this, &ChangeListener::shapeNext);
    connect(m_listener, &NotifyListener::notified, m_arrivals,
            [this](const QByteArray &payload) { m_arrivals->add(QJsonDocument::fromJson(payload).object()); });
    connect(m_listener, &NotifyListener::drained, m_arrivals, &StoredInOrder::flush);
    // The channel carries broadcasts only; anything else on it is not the database's to send.
    connect(m_arrivals, &StoredInOrder::ready, this, [this](const QJsonObject &message) {
        if (message.value(QLatin1String("broadcast")).isObject())
            emit broadcastSent(message.value(QLatin1String("broadcast")).toObject());
        else
            qWarning() << "realtime: a notification on" << kChannel << "that is no broadcast is ignored";
    });
}

ChangeListener::~ChangeListener() = default;

bool ChangeListener::start()
{
    // Kept in a variable so that a stream that fails to open does not, through the short circuit
    // of &&, keep the listener from being started.
    const bool streaming = m_stream->start();
    return m_listener->start() && streaming;
}

void ChangeListener::readyShaping(const QString &schema, const QString &table)
{
    // A wildcard names no single table to get ready for.
    if (schema == QLatin1String("*") || table.isEmpty() || table == QLatin1String("*"))
        return;
    const QString key = schema + QLatin1Char('.') + table;
    if (m_readied.contains(key))
        return;
    // Noted before the call has run, so a burst of joins asks once; a call that fails is not
    // repeated either.
    m_readied.insert(key);
    // A blank row of the table, shaped and thrown away; a name that is no table shapes nothing.
    m_shaping.run([schema = schema.toUtf8(), table = table.toUtf8()](PgConnection &connection) {
        connection.exec("SELECT realtime.shape_changes(jsonb_build_array(jsonb_build_object("
                        "'relid', to_regclass(format('%I.%I', $1::text, $2::text))::oid, 'schema', $1::text,"
                        " 'table', $2::text, 'type', 'INSERT', 'record', '{}'::jsonb)))",
                        {schema, table});
        return HttpResponse::empty(204);
    });
}

void ChangeListener::shapeNext()
{
    if (m_busy || m_unshaped.isEmpty())
        return;
    const qsizetype count = qMin<qsizetype>(m_unshaped.size(), kShapedAtOnce);
    // Nothing has been taken off or marked busy yet, so without room the changes simply wait for
    // the next shapeNext().
    if (m_hasRoomFor && !m_hasRoomFor(count))
        return;
    QJsonArray batch;
    for (qsizetype i = 0; i < count; ++i)
        batch.append(m_unshaped.at(i));
    m_unshaped.remove(0, count);
    // With 10000 waiting and the stream paused, taking 500 leaves 9500 and resumes it. Had 10200
    // piled up, 9700 would remain and only the batch after that, leaving 9200, would resume it.
    if (m_unshaped.size() <= kMaxUnshaped - kShapedAtOnce)
        m_stream->resume();
    m_busy = true;
    shape(QJsonDocument(batch).toJson(QJsonDocument::Compact), count, false);
}

void ChangeListener::shape(const QByteArray &raw, qsizetype count, bool again)
{
    // The answer may come after the listener is gone, so the continuation holds a guarded pointer
    // instead of this.
    QPointer<ChangeListener> self(this);
    m_shaping
        .run([raw](PgConnection &connection) {
            const PgResult shaped = connection.exec("SELECT realtime.shape_changes($1::jsonb)::text", {raw});
            return HttpResponse::rawJson(200, shaped.value(0, 0));
        })
        .then(continuationContext(), [self, raw, count, again](HttpResponse response) {
            if (!self)
                return;
            if (!again && Database::lostItsConnection(response)) {
                // Shaped again, once, on a new connection rather than lost.
                qWarning() << "realtime: a call reading" << count << "table changes lost its connection; it is made again";
                // m_busy stays set during the second attempt, so no later batch can overtake this
                // one. With `again` true, another lost connection falls through to the warning
                // below.
                self->shape(raw, count, true);
                return;
            }
            if (response.status != 200)
                qWarning().noquote() << "realtime:" << count << "table changes could not be read:" << response.body.left(300);
            else
                for (const QJsonValue &change : QJsonDocument::fromJson(response.body).array())
                    if (change.isObject())
                        emit self->changed(change.toObject());
            // Busy until the whole batch is handed on, so that the room asked for was the room there was.
            if (!self)
                return;
            // Reached after a failed batch as well: its changes are logged and dropped, and the
            // next batch goes on.
            self->m_busy = false;
            self->shapeNext();
        });
}
