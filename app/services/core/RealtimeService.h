#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class RealtimeChannel;

// Shared table-change channels. Callbacks of the same table, filter column and value share
// one backend channel named "<table>_<column>_<value>"; each change calls them all, without data.
class RealtimeService {
public:
    // A registered callback; its identity (the pointer) is what unsubscribe removes.
    using Callback = std::shared_ptr<const std::function<void()>>;
    static Callback callback(std::function<void()> function);

    // Registers `callback` for changes of `table` filtered to the active business
    // ("business_id") or to the effective user (any other column). Without a filter value the
    // registration is dropped.
    static void subscribe(const QString &table, const Callback &callback,
                          const QString &filterColumn = QStringLiteral("user_id"));
    // Removes the first occurrence of `callback` from every channel whose key begins with
    // "<table>_"; a channel that loses its last callback is closed.
    static void unsubscribe(const QString &table, const Callback &callback);
    static void unsubscribeAll();

    static QString channelKey(const QString &table, const QString &column, const QString &value);
    // For inspection: the open channel keys, those whose channel the server has joined (changes
    // are delivered from then on), and the callbacks of one key.
    static QList<QString> openChannelKeys();
    static QList<QString> joinedChannelKeys();
    static int listenerCount(const QString &key);

private:
    static void _notify(const QString &key);
    static QHash<QString, QPointer<RealtimeChannel>> &_channels();
    static QHash<QString, QList<Callback>> &_listeners();
};
