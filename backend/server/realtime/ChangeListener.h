#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class Database;
class NotifyListener;
class StoredInOrder;

// Hears the table changes that the realtime trigger sends with NOTIFY (NotifyListener) and hands
// them on in commit order. A change too large for a notification arrives as an id and is read
// from realtime.changes.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zentu_realtime";

    ChangeListener(QByteArray conninfo, Database &database, QObject *parent = nullptr);
    ~ChangeListener() override;

    // Opens the connection now (at start-up, so the server listens before it serves); when that
    // fails it keeps trying in the background. Answers whether it listens.
    bool start();
    bool isListening() const;

Q_SIGNALS:
    void changed(const QJsonObject &change);

private:
    NotifyListener *m_listener;
    StoredInOrder *m_arrivals;
};
