#include "ChangeDispatcher.h"

#include "ChangeBinding.h"
#include "ChangeEvent.h"
#include "Database.h"
#include "RealtimeConnection.h"
#include "RealtimeServer.h"
#include "RealtimeToken.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSet>

void ChangeSnapshot::add(RealtimeConnection *owner, const ChangeBinding &binding, const RealtimeToken &token)
{
    auto group = groupOf.constFind(token.claimsKey);
    if (group == groupOf.cend()) {
        group = groupOf.insert(token.claimsKey, int(groups.size()));
        groups.append({token.claims, {}});
    }
    groups[*group].subscriptions.append(QJsonObject{{"id", binding.id}, {"filters", binding.filter.toJson()}});
    claimsKeyOf.insert(binding.id, token.claimsKey);
    ownerOf.insert(binding.id, owner);
}

QList<ChangeSnapshot::Call> ChangeSnapshot::calls(int maxSubscriptions) const
{
    QList<Call> calls;
    QJsonArray claims, subscriptions;
    bool groupListed = false;   // the current group's claims are in `claims`
    const auto close = [&] {
        if (subscriptions.isEmpty())
            return;
        calls.append({QJsonDocument(claims).toJson(QJsonDocument::Compact),
                      QJsonDocument(subscriptions).toJson(QJsonDocument::Compact)});
        claims = {};
        subscriptions = {};
        groupListed = false;
    };
    for (const Group &group : groups) {
        if (!subscriptions.isEmpty() && subscriptions.size() + group.subscriptions.size() > maxSubscriptions)
            close();
        groupListed = false;
        for (const QJsonValue &entry : group.subscriptions) {
            if (subscriptions.size() >= maxSubscriptions)
                close();
            if (!groupListed) {
                claims.append(group.claims);
                groupListed = true;
            }
            QJsonObject subscription = entry.toObject();
            subscription.insert("claims", claims.size() - 1);
            subscriptions.append(subscription);
        }
    }
    close();
    return calls;
}

ChangeDispatcher::ChangeDispatcher(RealtimeServer &server) : QObject(&server), m_server(server) {}

void ChangeDispatcher::enqueue(const QJsonObject &change)
{
    auto event = std::make_shared<ChangeEvent>(change);
    if (!event->isValid())
        return;
    if (m_queue.size() >= kMaxQueued) {
        qWarning() << "realtime: too many changes waiting to be judged; one of" << event->table() << "is dropped";
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->event = std::move(event);
    m_queue.push_back(std::move(pending));
    startCalls();
}

void ChangeDispatcher::startCalls()
{
    do {
        for (const std::shared_ptr<Pending> &pending : m_queue) {
            if (m_running >= kCallsAtOnce)
                break;
            if (!pending->started)
                start(pending);
        }
    } while (flush());
}

void ChangeDispatcher::start(const std::shared_ptr<Pending> &pending)
{
    pending->started = true;
    // The subscriptions as they are now: a channel joined later misses this change, one left
    // since is skipped at delivery.
    if (!pending->judgedAgain)
        for (RealtimeConnection *connection : m_server.connections())
            connection->collectSubscriptions(*pending->event, pending->snapshot);
    if (pending->snapshot.isEmpty()) {
        pending->ready = true;
        return;
    }
    const QList<ChangeSnapshot::Call> calls = pending->snapshot.calls(kSubscriptionsPerCall);
    pending->callsLeft = int(calls.size());
    for (const ChangeSnapshot::Call &arguments : calls)
        call(pending, arguments);
}

void ChangeDispatcher::call(const std::shared_ptr<Pending> &pending, const ChangeSnapshot::Call &arguments)
{
    ++m_running;
    const QByteArray change = QJsonDocument(pending->event->raw()).toJson(QJsonDocument::Compact);
    const QByteArray claims = arguments.claims;
    const QByteArray subscriptions = arguments.subscriptions;
    QPointer<ChangeDispatcher> self(this);
    m_server.database()
        .run([change, claims, subscriptions](PgConnection &connection) {
            const PgResult result = connection.transaction([&] {
                // Judging is quick; a call that is not (a costly filter, a runaway row policy)
                // loses this change for its own subscriptions rather than hold up the rest.
                connection.exec("SET LOCAL statement_timeout = '3s'");
                return connection.exec("SELECT realtime.apply_rls($1::jsonb, $2::jsonb, $3::jsonb)::text",
                                       {change, claims, subscriptions});
            });
            return HttpResponse::rawJson(200, result.value(0, 0));
        })
        .then(continuationContext(), [self, pending](HttpResponse response) {
            if (!self)
                return;
            --self->m_running;
            if (response.status != 200) {
                // Nobody is shown a change that could not be judged.
                qWarning() << "realtime: a change of" << pending->event->table()
                           << "could not be judged:" << response.body.left(300);
            } else {
                const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
                const QJsonObject columns = answer.value("columns").toObject();
                for (auto it = columns.begin(); it != columns.end(); ++it)
                    pending->verdict.roleColumns.insert(it.key(), it.value());
                for (const QJsonValue &entry : answer.value("deliver").toArray()) {
                    const QJsonArray row = entry.toArray();
                    pending->verdict.visible.insert(qint64(row.at(0).toDouble()),
                                                    {row.at(1).toBool(), row.at(2).toBool()});
                }
            }
            if (--pending->callsLeft == 0) {
                pending->verdict.claimsKeyOf = pending->snapshot.claimsKeyOf;
                pending->ready = true;
            }
            self->startCalls();
        });
}

bool ChangeDispatcher::flush()
{
    while (!m_queue.empty() && m_queue.front()->ready) {
        const std::shared_ptr<Pending> pending = m_queue.front();
        m_queue.pop_front();
        QSet<RealtimeConnection *> owners;
        for (auto it = pending->verdict.visible.cbegin(); it != pending->verdict.visible.cend(); ++it)
            if (RealtimeConnection *owner = pending->snapshot.ownerOf.value(it.key()))
                owners.insert(owner);
        for (RealtimeConnection *owner : std::as_const(owners))
            if (m_server.connections().contains(owner))
                owner->deliverChange(*pending->event, pending->verdict);

        // A channel that took a new token while the change was being judged was passed over
        // above; it is judged again for that token, ahead of every later change so that the
        // order of delivery holds. Once only: a client renewing its token without pause costs
        // each change one more call, never an endless round.
        if (pending->judgedAgain)
            continue;
        auto again = std::make_shared<Pending>();
        QSet<RealtimeConnection *> asked;
        for (const QPointer<RealtimeConnection> &owner : std::as_const(pending->snapshot.ownerOf))
            if (owner && !asked.contains(owner.data())) {
                asked.insert(owner.data());
                owner->collectRetokened(pending->snapshot, again->snapshot);
            }
        if (!again->snapshot.isEmpty()) {
            again->event = pending->event;
            again->judgedAgain = true;
            m_queue.push_front(std::move(again));
            return true;
        }
    }
    return false;
}
