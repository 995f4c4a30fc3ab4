#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "ChangeFilter.h"

#include <optional>

class RealtimeConnection;
struct ChangeBinding;
struct ChangeSnapshot;
struct RealtimeToken;

// The arguments of the realtime.judge_changes calls that judge several changes of one table
// together. Subscribers that share their claims are listed, and so tested, once per call, and
// each subscription once for all the changes. One call when there are few
// subscriptions; otherwise calls of about the same size that run side by side, each token's
// subscriptions kept together so a slow token costs the calls of its own.
struct ChangeJudgeCall {
    QByteArray claims;          // [claims, ...]
    QByteArray subscriptions;   // [{"id", "claims" (index), "filters"}]
    QList<qint64> ids;          // the subscriptions' ids, as listed

    // The snapshots of the changes (those of one type are the same).
    static QList<ChangeJudgeCall> split(const QList<const ChangeSnapshot *> &snapshots, int maxCalls,
                                        int minSubscriptionsPerCall);
};

// The subscriptions a change may concern, as they stood when the database was asked, grouped
// by the token they speak for.
struct ChangeSnapshot {
    struct Subscription {
        qint64 id = 0;
        QByteArray filterJson;
    };
    struct Group {
        QByteArray claimsKey;   // the claims as compact JSON, as the database reads them
        QList<Subscription> subscriptions;
    };

    QList<Group> groups;
    QHash<QByteArray, int> groupOf;                  // claims key -> index in groups
    QHash<qint64, QByteArray> claimsKeyOf;           // subscription id -> the claims asked with
    QHash<qint64, QPointer<RealtimeConnection>> ownerOf;
    quint64 tokensTaken = 0;   // the server's count when the subscriptions were collected
    qint64 firstExpiry = 0;    // when the first of its tokens expires (seconds); 0: none does
    std::optional<QList<ChangeJudgeCall>> calls;   // its changes judged alone: split once

    void add(RealtimeConnection *owner, const ChangeBinding &binding, const RealtimeToken &token);
    bool isEmpty() const { return groups.isEmpty(); }
};

// What the database answered for one change.
struct ChangeVerdict {
    struct Visibility {
        bool record = false;
        bool oldRecord = false;
    };
    QHash<qint64, Visibility> visible;      // subscription id -> which rows it may see
    QHash<QString, QStringList> roleColumns;   // role -> the columns it may select
    QHash<qint64, QByteArray> claimsKeyOf;  // from the snapshot
    // Subscriptions (with their connections) for which the changes of its burst could not be
    // judged: they are told, once per burst, with its last change.
    QHash<qint64, QPointer<RealtimeConnection>> unjudged;
};
