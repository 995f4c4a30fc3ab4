#include "ChangeListener.h"

#include "NotifyListener.h"
#include "StoredInOrder.h"

#include <QJsonDocument>

ChangeListener::ChangeListener(QByteArray conninfo, Database &database, QObject *parent)
    : QObject(parent),
      m_listener(new NotifyListener(std::move(conninfo), kChannel, QStringLiteral("table changes"),
                                    "zentu realtime listener", this)),
      m_arrivals(new StoredInOrder(database, QStringLiteral("change_id"),
                                   "SELECT payload::text FROM realtime.changes WHERE id = $1", QStringLiteral("change"), this))
{
    connect(m_listener, &NotifyListener::notified, m_arrivals,
            [this](const QByteArray &payload) { m_arrivals->add(QJsonDocument::fromJson(payload).object()); });
    connect(m_listener, &NotifyListener::drained, m_arrivals, &StoredInOrder::flush);
    connect(m_arrivals, &StoredInOrder::ready, this, &ChangeListener::changed);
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
