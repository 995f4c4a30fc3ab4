#pragma once

#include "services/core/LiveTable.h"
#include "services/core/RealtimeService.h"

#include <QList>
#include <QObject>
#include <QTimer>

// What a list screen binds to so it stays current: it follows the given tables of the active
// business (or user), gathers a burst of changes into one, and says `changed` once the burst has
// paused. A screen connects `changed` to its reload; the subscription ends with the list.
class LiveList : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPauseMs = 1000;

    LiveList(QList<LiveTable> tables, QObject *owner, int pauseMs = defaultPauseMs);
    ~LiveList() override;

    QList<LiveTable> tables() const { return m_tables; }

signals:
    void changed();

private:
    QList<LiveTable> m_tables;
    RealtimeService::Callback m_callback;
    QTimer m_pause;
};
