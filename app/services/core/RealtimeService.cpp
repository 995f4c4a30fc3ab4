/*
 * Fans one backend change channel out to many callbacks. Two static maps share one key built from
 * table, column and filter value: one holds the channels, the other the callbacks. Subscribing
 * adds the callback first and opens a channel only if the key has no live one; each change then
 * runs through _notify, and removing the last callback closes the channel. The maps have no lock,
 * so all calls belong on one thread.
 */
#include "RealtimeService.h"

#include "BackendClient.h"
#include "services/core/SignedInUser.h"
#include "services/core/BusinessGateway.h"

QHash<QString, QPointer<RealtimeChannel>> &RealtimeService::_channels()
{
    // The QPointer turns null when the channel object is destroyed elsewhere, so subscribe sees
    // such an entry as absent and opens a new channel.
    static QHash<QString, QPointer<RealtimeChannel>> channels;
    return channels;
}

QHash<QString, QList<RealtimeService::Callback>> &RealtimeService::_listeners()
{
    static QHash<QString, QList<Callback>> listeners;
    return listeners;
}

RealtimeService::Callback RealtimeService::callback(std::function<void()> function)
{
    // Each call makes a new pointer, even for the same function, so a caller must keep the result
    // to be able to unsubscribe.
    return std::make_shared<const std::function<void()>>(std::move(function));
}

QString RealtimeService::channelKey(const QString &table, const QString &column, const QString &value)
{
    return table + QLatin1Char('_') + column + QLatin1Char('_') + value;
}

void RealtimeService::subscribe(const QString &table, const Callback &callback, const QString &filterColumn)
{
    QString value;
    if (filterColumn == BusinessGateway::businessColumn) {
        value = BusinessGateway::activeBusinessId();
    } else {
        value = BusinessGateway::userId();
        if (value.isEmpty())
            value = SignedInUser::id().value_or(QString());
    }
    if (value.isEmpty() || !callback)
        return;

    const QString key = channelKey(table, filterColumn, value);
    // There is no check for duplicates: a callback registered twice runs twice per change and
    // needs two unsubscribes.
    _listeners()[key].append(callback);
    if (_channels().value(key))
        return;

    RealtimeChannel *channel = BackendClient::instance().channel(key);
    // For table "items", column "business_id" and value "7" the filter is "business_id=eq.7" and
    // the key "items_business_id_7". The handler holds its own copy of the key because it outlives
    // this call.
    channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"), table,
                               filterColumn + QStringLiteral("=eq.") + value,
                               [key](const QJsonObject &) { _notify(key); });
    channel->subscribe();
    _channels().insert(key, channel);
}

void RealtimeService::_notify(const QString &key)
{
    // A copy: callbacks may subscribe or unsubscribe while they run.
    const QList<Callback> listeners = _listeners().value(key);
    // A callback removed during this round still runs in it, kept alive by the copy; one added now
    // waits for the next change.
    for (const Callback &listener : listeners)
        (*listener)();
}

void RealtimeService::unsubscribe(const QString &table, const Callback &callback)
{
    const QString prefix = table + QLatin1Char('_');
    const QList<QString> keys = _listeners().keys();
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        // The loop runs over a copy of the keys, so entries can be removed inside it. This
        // reference is dead once its key is removed below.
        QList<Callback> &listeners = _listeners()[key];
        listeners.removeOne(callback);
        if (!listeners.isEmpty())
            continue;
        _listeners().remove(key);
        // The entry leaves the map in any case; the backend is told only while both the channel
        // object and the client still exist.
        if (QPointer<RealtimeChannel> channel = _channels().take(key); channel && BackendClient::isInitialized())
            BackendClient::instance().removeChannel(channel);
    }
}

void RealtimeService::unsubscribeAll()
{
    if (BackendClient::isInitialized())
        for (const QPointer<RealtimeChannel> &channel : std::as_const(_channels()))
            if (channel)
                BackendClient::instance().removeChannel(channel);
    _channels().clear();
    _listeners().clear();
}

QList<QString> RealtimeService::openChannelKeys()
{
    return _channels().keys();
}

QList<QString> RealtimeService::joinedChannelKeys()
{
    QList<QString> joined;
    for (auto it = _channels().cbegin(); it != _channels().cend(); ++it)
        if (it.value() && it.value()->state() == RealtimeChannel::State::Joined)
            joined.append(it.key());
    return joined;
}

int RealtimeService::listenerCount(const QString &key)
{
    return int(_listeners().value(key).size());
}
