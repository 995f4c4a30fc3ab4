/*
 * Subscribes one callback to each table; every call restarts a single-shot timer, so changed fires
 * once after pauseMs without calls.
 */
#include "LiveList.h"

#include <QPointer>

LiveList::LiveList(QList<LiveTable> tables, QObject *owner, int pauseMs)
    : QObject(owner)
    , m_tables(std::move(tables))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &LiveList::changed);
    // The guarded pointer makes a call that arrives after destruction do nothing.
    m_callback = RealtimeService::callback([self = QPointer<LiveList>(this)] {
        if (self)
            self->m_pause.start();
    });
    for (LiveTable table : m_tables)
        RealtimeService::subscribe(LiveTables::name(table), m_callback, LiveTables::filterColumn(table));
}

LiveList::~LiveList()
{
    for (LiveTable table : m_tables)
        RealtimeService::unsubscribe(LiveTables::name(table), m_callback);
}
