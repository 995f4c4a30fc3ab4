#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

class ChangeEvent;
class RealtimeConnection;
class RealtimeServer;
struct ChangeBinding;
struct RealtimeToken;

// The subscriptions a change may concern, as they stood when the database was asked, grouped
// by the token they speak for.
struct ChangeSnapshot {
    struct Group {
        QJsonObject claims;
        QJsonArray subscriptions;   // [{"id", "filters"}]
    };
    // The arguments of one realtime.apply_rls call.
    struct Call {
        QByteArray claims;          // [claims, ...]
        QByteArray subscriptions;   // [{"id", "claims" (index), "filters"}]
    };

    QList<Group> groups;
    QHash<QByteArray, int> groupOf;
    QHash<qint64, QByteArray> claimsKeyOf;           // subscription id -> the claims asked with
    QHash<qint64, QPointer<RealtimeConnection>> ownerOf;

    void add(RealtimeConnection *owner, const ChangeBinding &binding, const RealtimeToken &token);
    bool isEmpty() const { return groups.isEmpty(); }
    // The calls that judge every subscription: one when there are few; otherwise each token's
    // subscriptions stay together, so subscriptions that are slow to judge (many, or with costly
    // filters) cost the calls of their own token alone.
    QList<Call> calls(int maxSubscriptions) const;
};

// What the database answered for one change.
struct ChangeVerdict {
    struct Visibility {
        bool record = false;
        bool oldRecord = false;
    };
    QHash<qint64, Visibility> visible;      // subscription id -> which rows it may see
    QJsonObject roleColumns;                // role -> the columns it may select
    QHash<qint64, QByteArray> claimsKeyOf;  // from the snapshot
};

// Hands each table change to the subscribers allowed to see it. Per change one database call
// (realtime.apply_rls) judges the subscriptions of this server at once, as each subscriber
// (more calls only when there are very many); a few calls run at a time and changes are
// delivered in commit order.
class ChangeDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallsAtOnce = 4;
    static constexpr int kSubscriptionsPerCall = 250;
    static constexpr size_t kMaxQueued = 10000;

    explicit ChangeDispatcher(RealtimeServer &server);

    void enqueue(const QJsonObject &change);

private:
    struct Pending {
        std::shared_ptr<ChangeEvent> event;
        ChangeSnapshot snapshot;
        bool judgedAgain = false;   // brings its own snapshot and is not judged a third time
        bool started = false;
        bool ready = false;
        int callsLeft = 0;
        ChangeVerdict verdict;
    };

    void startCalls();
    void start(const std::shared_ptr<Pending> &pending);
    void call(const std::shared_ptr<Pending> &pending, const ChangeSnapshot::Call &arguments);
    // Delivers the judged changes at the front; true when one of them has to be judged again
    // first (its queue entry is then at the front, not yet started).
    bool flush();

    RealtimeServer &m_server;
    std::deque<std::shared_ptr<Pending>> m_queue;
    int m_running = 0;
};
