/*
 * Carries each table change from a queue to the connections that may see it. A change enters at
 * the back, is grouped with others of its table into a burst, judged by calls running side by side
 * on database sessions, and leaves from the front once its whole burst has its verdicts.
 * startCalls drives this: it starts bursts while there is room and then flushes, and each finished
 * call comes back to it. Bursts may finish out of turn, but only the front of the queue is
 * delivered, which keeps the order.
 */
#include "ChangeDispatcher.h"

#include "ChangeBinding.h"
#include "ChangeEvent.h"
#include "Database.h"
#include "RealtimeConnection.h"
#include "RealtimeServer.h"
#include "RealtimeToken.h"

#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <numeric>

ChangeDispatcher::ChangeDispatcher(RealtimeServer &server)
    : QObject(&server), m_server(server), m_judges(server.database().conninfo(), kCallsAtOnce)
{
    m_preparing.setMaxThreadCount(kPreparingThreads);
    m_preparing.setObjectName(QStringLiteral("realtime-frames"));
}

void ChangeDispatcher::enqueue(const QJsonObject &change)
{
    auto event = std::make_shared<ChangeEvent>(change);
    // A change without a table or a type is ignored before it can take up room in the queue.
    if (!event->isValid())
        return;
    // The count includes changes already being judged, since they stay in the queue until they are
    // delivered.
    if (m_queue.size() >= kMaxQueued) {
        qWarning() << "realtime: too many changes waiting to be judged; one of" << event->table() << "is dropped";
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->event = std::move(event);
    m_queue.push_back(std::move(pending));
    startCalls();
}

void ChangeDispatcher::readyJudging(const QList<ChangeBinding> &bindings, const RealtimeToken &token)
{
    for (const ChangeBinding &binding : bindings) {
        // A binding with a wildcard names no single table whose judging could be readied.
        if (binding.schema == QLatin1String("*") || binding.table.isEmpty() || binding.table == QLatin1String("*"))
            continue;
        const QString key = binding.schema + '.' + binding.table + ' ' + token.role();
        if (m_readied.contains(key))
            continue;
        // The key goes in before the calls have run and stays there if they fail, so a table and
        // role are readied at most once. The claims and filters of the first subscriber stand in
        // for all later ones of that role.
        m_readied.insert(key);
        // As many calls at once as a burst makes, so that each lands on a session of its own.
        const QByteArray schema = binding.schema.toUtf8(), table = binding.table.toUtf8(), claims = token.claimsKey;
        // An empty string is not valid JSON and would fail the cast to jsonb, so a missing filter
        // is sent as an empty array.
        const QByteArray filters = binding.filterJson.isEmpty() ? QByteArray("[]") : binding.filterJson;
        for (int i = 0; i < kCallsAtOnce; ++i)
            m_judges.run([schema, table, claims, filters](PgConnection &connection) {
                connection.transaction([&] {
                    // Readying is worth nothing once it waits: a policy held up by a lock gives up.
                    connection.exec("SET LOCAL statement_timeout = '3s'");
                    // SET LOCAL ends with the transaction, so the session goes on to its judging
                    // calls without these short limits.
                    connection.exec("SET LOCAL lock_timeout = '100ms'");
                    return connection.exec("SELECT realtime.prepare_judging($1, $2, $3::jsonb, $4::jsonb)",
                                           {schema, table, claims, filters});
                });
                // Nobody waits for this answer; readying succeeds or fails without any effect on
                // the subscription.
                return HttpResponse::rawJson(200, "{}");
            });
    }
}

// Starts as many bursts as fit, then delivers what is ready. Flushing matters even when no call
// was made, because changes without subscribers become ready at once. When flush answers true, a
// change to be judged again is at the front, so the loop comes round to start it.
void ChangeDispatcher::startCalls()
{
    do {
        // A burst starts when its calls fit beside those running, or alone when they do not:
        // the changes waiting meanwhile make the next burst.
        while (m_running == 0 || m_running + m_callsWanted <= kCallsAtOnce) {
            const Burst burst = nextBurst();
            if (burst.empty())
                break;
            // A negative answer means the burst did not fit and has noted how many calls it wants.
            // With 5 running and 4 wanted, 9 is over 8, so the loop condition holds it back until
            // at most 4 are running. An answer of 0 goes on to the next burst, as the changes just
            // handled are marked started.
            const int calls = start(burst);
            if (calls < 0)
                break;
        }
    } while (flush());
}

// Changes of other tables are stepped over rather than ending the burst. From a queue of A1, B1,
// A2 the first burst is A1 and A2 and the next is B1, yet delivery stays A1, B1, A2 because flush
// takes only from the front.
ChangeDispatcher::Burst ChangeDispatcher::nextBurst() const
{
    Burst burst;
    for (const std::shared_ptr<Pending> &pending : m_queue) {
        if (pending->started)
            continue;
        if (burst.empty()) {
            burst.push_back(pending);
            // A change judged again goes alone: it brings a snapshot holding only the
            // subscriptions that were passed over, not those other changes of the table would use.
            if (pending->judgedAgain)
                break;
            continue;
        }
        if (burst.size() >= size_t(kChangesPerCall))
            break;
        const ChangeEvent &first = *burst.front()->event;
        if (!pending->judgedAgain && pending->event->table() == first.table() &&
            pending->event->schema() == first.schema())
            burst.push_back(pending);
    }
    return burst;
}

// Answers the number of calls made, 0 when no subscription is concerned, or -1 when the burst must
// wait. On -1 no change has been marked started, so a later attempt forms the burst afresh,
// perhaps with more changes in it, and looks up its subscriptions again.
int ChangeDispatcher::start(const Burst &burst)
{
    // The subscriptions as they are now: a channel joined later misses these changes, one left
    // since is skipped at delivery.
    QList<const ChangeSnapshot *> snapshots;
    Burst judged;
    QHash<QString, std::shared_ptr<ChangeSnapshot>> byType;   // the changes of a burst are of one table
    for (const std::shared_ptr<Pending> &pending : burst) {
        if (!pending->judgedAgain) {
            // A reference into the hash, so filling it once serves every later change of the same
            // type. Sharing the pointer is also what lets the comparison below recognise a burst
            // with a single snapshot.
            std::shared_ptr<ChangeSnapshot> &snapshot = byType[pending->event->type()];
            if (!snapshot)
                snapshot = subscriptionsFor(*pending->event);
            pending->snapshot = snapshot;
        }
        // A change nobody subscribed to is not sent to the database, but it remains in the burst
        // and is marked ready below.
        if (pending->snapshot->isEmpty())
            continue;
        snapshots.append(pending->snapshot.get());
        judged.push_back(pending);
    }
    const bool oneSnapshot = std::all_of(judged.begin(), judged.end(), [&](const std::shared_ptr<Pending> &pending) {
        return pending->snapshot == judged.front()->snapshot;
    });
    // With one snapshot the split kept with it can be used again; a burst mixing, say, inserts and
    // updates has several snapshots and is split anew.
    const QList<ChangeJudgeCall> calls = judged.empty() ? QList<ChangeJudgeCall>()
                                         : oneSnapshot  ? callsFor(*judged.front()->snapshot)
                                                        : ChangeJudgeCall::split(snapshots, kCallsAtOnce, kMinSubscriptionsPerCall);
    // With nothing running the burst starts however many calls it needs; otherwise one that never
    // fits would block the queue for good.
    if (m_running > 0 && m_running + int(calls.size()) > kCallsAtOnce) {
        m_callsWanted = int(calls.size());
        return -1;
    }
    // The size of the next burst is not known yet, so the least is assumed and startCalls tries it
    // as soon as one call has room.
    m_callsWanted = 1;
    for (const std::shared_ptr<Pending> &pending : burst) {
        pending->started = true;
        // Changes without subscriptions are ready without a call, but still wait for their turn at
        // the front.
        pending->ready = pending->snapshot->isEmpty();
    }
    if (calls.isEmpty())
        return 0;

    QJsonArray changes;
    // The position in this array is the change number the answer refers to, so it has to match the
    // order of judging->burst.
    for (const std::shared_ptr<Pending> &pending : judged)
        changes.append(pending->event->raw());
    const QByteArray changesJson = QJsonDocument(changes).toJson(QJsonDocument::Compact);
    auto judging = std::make_shared<Judging>();
    judging->burst = std::move(judged);
    judging->callsLeft = int(calls.size());
    for (const ChangeJudgeCall &arguments : calls)
        call(judging, changesJson, arguments);
    return int(calls.size());
}

std::shared_ptr<ChangeSnapshot> ChangeDispatcher::subscriptionsFor(const ChangeEvent &change)
{
    Collected &collected = m_collected[change.schema() + '.' + change.table() + ' ' + change.type()];
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A firstExpiry of 0 means that no token in the snapshot expires. Otherwise the snapshot is
    // used only until the first one does, and collected again from then on.
    if (collected.snapshot && collected.subscriptionsChanged == m_server.subscriptionsChanged() &&
        (collected.snapshot->firstExpiry == 0 || now < collected.snapshot->firstExpiry))
        return collected.snapshot;
    auto snapshot = std::make_shared<ChangeSnapshot>();
    // Remembered so that flush can tell whether a token was taken between collecting and delivery.
    snapshot->tokensTaken = m_server.tokensTaken();
    for (RealtimeConnection *connection : m_server.connections())
        connection->collectSubscriptions(change, *snapshot);
    // Changes still in the queue hold the previous snapshot by shared pointer, so replacing it
    // here does not alter what they were judged against.
    collected = {m_server.subscriptionsChanged(), snapshot};
    return snapshot;
}

QList<ChangeJudgeCall> ChangeDispatcher::callsFor(ChangeSnapshot &snapshot)
{
    // subscriptionsFor hands the same snapshot to later bursts while nothing changes, so they find
    // the split already made.
    if (!snapshot.calls)
        snapshot.calls = ChangeJudgeCall::split({&snapshot}, kCallsAtOnce, kMinSubscriptionsPerCall);
    return *snapshot.calls;
}

// The first lambda runs with a judging connection and touches only its own copies; the second runs
// in the dispatcher's context, where the queue, the counters and the verdicts may be changed.
void ChangeDispatcher::call(const std::shared_ptr<Judging> &judging, const QByteArray &changes,
                            const ChangeJudgeCall &arguments, bool again)
{
    ++m_running;
    const QByteArray claims = arguments.claims;
    const QByteArray subscriptions = arguments.subscriptions;
    // The dispatcher may be gone by the time the answer arrives; the continuation then does
    // nothing.
    QPointer<ChangeDispatcher> self(this);
    m_judges
        .run([changes, claims, subscriptions](PgConnection &connection) {
            const PgResult result = connection.transaction([&] {
                // Judging is quick; a call that is not (a costly filter, a runaway row policy)
                // gives up rather than hold up the rest.
                connection.exec("SET LOCAL statement_timeout = '3s'");
                return connection.exec("SELECT realtime.judge_changes($1::jsonb, $2::jsonb, $3::jsonb)::text",
                                       {changes, claims, subscriptions});
            });
            return HttpResponse::rawJson(200, result.value(0, 0));
        })
        .then(continuationContext(), [self, judging, changes, arguments, again](HttpResponse response) {
            if (!self)
                return;
            --self->m_running;
            const Burst &burst = judging->burst;
            if (!again && response.status != 200) {
                // The call failed as a whole (it timed out, lost its connection): made again,
                // once, rather than lost for these subscriptions.
                qWarning() << "realtime: a call judging" << burst.size() << "changes of" << burst.front()->event->table()
                           << "failed; it is made again:" << response.body.left(300);
                // callsLeft is left alone, so the burst keeps waiting for this call, and m_running
                // is raised again by the new call.
                self->call(judging, changes, arguments, true);
                return;
            }
            if (response.status != 200) {
                // Nobody is shown a change that could not be judged; its subscribers are told
                // that they missed some.
                qWarning() << "realtime:" << burst.size() << "changes of" << burst.front()->event->table()
                           << "could not be judged:" << response.body.left(300);
                // The burst's changes may have different snapshots, so the owner is taken from the
                // first one that knows the subscription. Each id is recorded once, however many
                // changes it missed.
                for (const qint64 id : arguments.ids)
                    for (const std::shared_ptr<Pending> &pending : burst)
                        if (const auto owner = pending->snapshot->ownerOf.constFind(id);
                            owner != pending->snapshot->ownerOf.cend()) {
                            judging->unjudged.insert(id, *owner);
                            break;
                        }
            } else {
                const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
                const QJsonObject columns = answer.value("columns").toObject();
                for (auto it = columns.begin(); it != columns.end(); ++it) {
                    QStringList names;
                    for (const QJsonValue &name : it.value().toArray())
                        names << name.toString();
                    // All changes of a burst are of one table, so the column lists hold for each
                    // of them. Every call adds the entries of its own answer.
                    for (const std::shared_ptr<Pending> &pending : burst)
                        pending->verdict.roleColumns.insert(it.key(), names);
                }
                // Subscriptions grouped by the rows they may see (slot 2i the record of change i,
                // 2i + 1 its old record); each takes those of the changes it asked about.
                for (const QJsonValue &entry : answer.value("visible").toArray()) {
                    // A group of [[0, 3], [17, 18]] lets subscriptions 17 and 18 see the record of
                    // change 0 (0 / 2 = 0, even) and the old record of change 1 (3 / 2 = 1, odd).
                    const QJsonArray group = entry.toArray();
                    const QJsonArray ids = group.at(1).toArray();
                    for (const QJsonValue &slot : group.at(0).toArray()) {
                        const int change = slot.toInt(-1) / 2;
                        if (change < 0 || size_t(change) >= burst.size())
                            continue;
                        Pending &pending = *burst[size_t(change)];
                        for (const QJsonValue &idValue : ids) {
                            const qint64 id = qint64(idValue.toDouble());
                            // A call may carry subscriptions of several snapshots; one that did
                            // not ask about this change, such as an insert-only one for an update,
                            // must not receive it.
                            if (!pending.snapshot->claimsKeyOf.contains(id))
                                continue;
                            ChangeVerdict::Visibility &visibility = pending.verdict.visible[id];
                            (slot.toInt() % 2 == 0 ? visibility.record : visibility.oldRecord) = true;
                        }
                    }
                }
            }
            // Calls finish in any order, and a call that failed twice counts as finished too. No
            // change of the burst is ready before the last one, as each call adds verdicts for
            // different subscriptions.
            if (--judging->callsLeft == 0) {
                for (const std::shared_ptr<Pending> &pending : burst) {
                    pending->verdict.claimsKeyOf = pending->snapshot->claimsKeyOf;
                    pending->ready = true;
                }
                // Only the last change of the burst carries the failures, so subscribers hear of
                // them once, after the burst's other changes.
                burst.back()->verdict.unjudged = judging->unjudged;
            }
            // A slot is free and the front may have become ready, so both starting and delivering
            // are tried again.
            self->startCalls();
        });
}

void ChangeDispatcher::deliver(const Pending &pending)
{
    QSet<RealtimeConnection *> owners;
    // One connection can own several of these subscriptions; the set makes it a target once. The
    // owner is null when the connection was destroyed during the judging.
    for (auto it = pending.verdict.visible.cbegin(); it != pending.verdict.visible.cend(); ++it)
        if (RealtimeConnection *owner = pending.snapshot->ownerOf.value(it.key()))
            owners.insert(owner);
    QList<RealtimeConnection *> targets;
    for (RealtimeConnection *owner : std::as_const(owners))
        if (m_server.connections().contains(owner))
            targets.append(owner);
    // The frames are made side by side (each connection's alone), then sent from here in turn.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Sized beforehand, so each thread writes to an element of its own and the vector never moves.
    std::vector<RealtimeConnection::ChangeFrames> frames(size_t(targets.size()));
    const auto prepare = [&](qsizetype i) {
        frames[size_t(i)] = targets.at(i)->prepareChange(*pending.event, pending.verdict, now);
    };
    if (targets.size() < kPreparedAlone) {
        for (qsizetype i = 0; i < targets.size(); ++i)
            prepare(i);
    } else {
        QList<qsizetype> indexes(targets.size());
        std::iota(indexes.begin(), indexes.end(), 0);
        // Blocks until every frame is made, which keeps the locals captured by reference alive for
        // the threads.
        QtConcurrent::blockingMap(&m_preparing, indexes, prepare);
    }
    for (qsizetype i = 0; i < targets.size(); ++i)
        targets.at(i)->sendChange(frames[size_t(i)]);

    // Grouped by connection, so that each gets a single report with all its subscriptions that
    // went unjudged.
    QHash<RealtimeConnection *, QSet<qint64>> unjudged;
    for (auto it = pending.verdict.unjudged.cbegin(); it != pending.verdict.unjudged.cend(); ++it)
        if (it.value() && m_server.connections().contains(it.value()))
            unjudged[it.value()].insert(it.key());
    for (auto it = unjudged.cbegin(); it != unjudged.cend(); ++it)
        it.key()->reportUnjudged(pending.event->schema(), pending.event->table(), it.value());
}

bool ChangeDispatcher::flush()
{
    const size_t queued = m_queue.size();
    // Runs on either return and compares the net size: a change taken out and put back to be
    // judged again makes no room, so it gives no signal.
    const auto roomAfter = qScopeGuard([this, queued] {
        if (m_queue.size() < queued)
            emit roomMade();
    });
    // A ready change behind one still being judged stays where it is.
    while (!m_queue.empty() && m_queue.front()->ready) {
        const std::shared_ptr<Pending> pending = m_queue.front();
        m_queue.pop_front();
        deliver(*pending);

        // A channel that took a new token while the change was being judged was passed over
        // above; it is judged again for that token, ahead of every later change so that the
        // order of delivery holds. Once only: a client renewing its token without pause costs
        // each change one more call, never an endless round.
        if (pending->judgedAgain || pending->snapshot->tokensTaken == m_server.tokensTaken())
            continue;
        auto again = std::make_shared<Pending>();
        again->snapshot = std::make_shared<ChangeSnapshot>();
        QSet<RealtimeConnection *> asked;
        // ownerOf has an entry for each subscription, so the same connection may come up
        // repeatedly; it is asked once.
        for (const QPointer<RealtimeConnection> &owner : std::as_const(pending->snapshot->ownerOf))
            if (owner && !asked.contains(owner.data())) {
                asked.insert(owner.data());
                owner->collectRetokened(*pending->snapshot, *again->snapshot);
            }
        if (!again->snapshot->isEmpty()) {
            again->event = pending->event;
            again->judgedAgain = true;
            m_queue.push_front(std::move(again));
            // Stops here so that nothing behind this change is delivered before its second judging
            // is done.
            return true;
        }
    }
    return false;
}
