#pragma once

#include "ChangeSnapshot.h"
#include "Database.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct ChangeBinding;
class ChangeEvent;
class RealtimeServer;
struct RealtimeToken;

// Hands each table change to the subscribers allowed to see it. The database judges the
// changes (realtime.judge_changes): each distinct token is tested once for a whole burst of
// changes of one table, so a busy table costs a call per burst, not per change and subscriber.
// A change that arrives while others are being judged waits and joins the next burst; changes
// are delivered in commit order. Up to kMaxQueued changes wait: the listener hands on no more
// than there is room for (hasRoomFor, roomMade); one beyond that is dropped with a warning.
// A call that fails as a whole (it timed out, lost its connection) is made once more; when that
// fails too, its subscribers get an error on their channels in place of the changes.
class ChangeDispatcher : public QObject {
    Q_OBJECT
public:
    // Calls running at once (on connections of their own, so that requests never wait for them
    // nor they for requests), and the fewest subscriptions worth a call of their own when a burst
    // is split between them.
    static constexpr int kCallsAtOnce = 8;
    static constexpr int kMinSubscriptionsPerCall = 50;
    // Changes judged in one call: their rows travel to the database once per subscriber.
    static constexpr int kChangesPerCall = 50;
    static constexpr size_t kMaxQueued = 10000;
    // A change for this many connections or more has its frames made on kPreparingThreads.
    static constexpr qsizetype kPreparedAlone = 64;
    static constexpr int kPreparingThreads = 4;

    explicit ChangeDispatcher(RealtimeServer &server);

    void enqueue(const QJsonObject &change);
    bool hasRoomFor(qsizetype count) const { return m_queue.size() + size_t(count) <= kMaxQueued; }
    // Readies the database sessions that will judge the changes of these subscriptions' tables,
    // the first time a subscriber of the token's role subscribes to one of them: a fresh
    // session's first judging took three times as long as its next.
    void readyJudging(const QList<ChangeBinding> &bindings, const RealtimeToken &token);

Q_SIGNALS:
    // Changes left the queue: there may be room for more.
    void roomMade();

private:
    struct Pending {
        std::shared_ptr<ChangeEvent> event;
        std::shared_ptr<ChangeSnapshot> snapshot;   // shared by the changes of one burst and type
        bool judgedAgain = false;   // brings its own snapshot and is not judged a third time
        bool started = false;
        bool ready = false;
        ChangeVerdict verdict;
    };
    using Burst = std::vector<std::shared_ptr<Pending>>;
    struct Judging {
        Burst burst;
        int callsLeft = 0;
        QHash<qint64, QPointer<RealtimeConnection>> unjudged;   // of the calls that failed twice
    };

    void startCalls();
    // The first change not yet started and the later ones of its table that may go with it.
    Burst nextBurst() const;
    int start(const Burst &burst);
    // `again`: the call is made a second time, its first having failed.
    void call(const std::shared_ptr<Judging> &judging, const QByteArray &changes, const ChangeJudgeCall &arguments,
              bool again = false);
    // Delivers the judged changes at the front; true when one of them has to be judged again
    // first (its queue entry is then at the front, not yet started).
    bool flush();
    void deliver(const Pending &pending);
    // The subscriptions a change of this table and type concerns, collected again only when
    // the subscriptions changed or one of their tokens expired since.
    std::shared_ptr<ChangeSnapshot> subscriptionsFor(const ChangeEvent &change);
    // The calls that judge changes of one snapshot alone, split once per snapshot.
    QList<ChangeJudgeCall> callsFor(ChangeSnapshot &snapshot);

    struct Collected {
        quint64 subscriptionsChanged = 0;
        std::shared_ptr<ChangeSnapshot> snapshot;
    };

    RealtimeServer &m_server;
    // Its judging sessions keep what they compiled and planned for each table and role; with
    // connections of its own, those are the sessions that were readied.
    Database m_judges;
    QThreadPool m_preparing;
    QHash<QString, Collected> m_collected;   // "schema.table type" -> its subscriptions
    std::deque<std::shared_ptr<Pending>> m_queue;
    int m_running = 0;
    int m_callsWanted = 1;   // by the burst that waits for calls to finish before it can start
    QSet<QString> m_readied;   // "schema.table role" whose judging sessions were readied
};
