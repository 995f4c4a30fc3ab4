/*
 * Drives one topic of the shared socket through join, failure, rejoin and leave, and hands
 * arriving table changes and broadcasts to registered callbacks. m_wanted records whether the
 * caller wants the channel, while m_state records how far the current attempt has got; rejoining
 * depends on both. Each attempt gets a fresh m_joinRef, by which late answers to an earlier
 * attempt are told apart. A join ends through its reply, the join timer, a socket loss or a leave,
 * and the failures lead back to sendJoin() by the rejoin timer or the next socket opening.
 * Callbacks must be registered before the join, because the join payload lists the table bindings.
 */
#include "RealtimeChannel.h"

#include "RealtimeClient.h"

#include <QJsonArray>
#include <QPointer>
#include <QPromise>
#include <QFuture>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace {
constexpr int pushTimeoutMs = 10000;
const QString postgresChanges = QStringLiteral("postgres_changes");
} // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient *socket, QString name)
    : QObject(socket), m_socket(socket), m_name(std::move(name))
{
    m_joinTimer.setSingleShot(true);
    m_joinTimer.setInterval(pushTimeoutMs);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] {
        // No answer to the join: leave that attempt and try again later.
        m_socket->forgetReply(m_joinRef);
        m_socket->push(topic(), QStringLiteral("phx_leave"), {}, m_joinRef);
        setState(State::Errored);
        report(Status::TimedOut);
        // The first failure waits 1000 ms, the next ones 2000, 5000 and then 10000 ms, until a
        // successful join sets the count back to zero.
        rejoinAfter(RealtimeClient::reconnectDelayMs(m_rejoinTries++));
    });
    m_rejoinTimer.setSingleShot(true);
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // Things may have changed while the timer ran. With the socket down nothing is sent here,
        // since onSocketOpened() joins once it is back.
        if (m_wanted && m_socket->isConnected() && m_state != State::Joined && m_state != State::Joining)
            sendJoin();
    });
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(const QString &event, const QString &schema, const QString &table,
                                                    const QString &filter, ChangeCallback callback)
{
    // The id stays -1 until a join reply assigns one. A binding added after the join is unknown to
    // the server until the next join.
    m_changes.append(ChangeBinding{event, schema, table, filter, -1, std::move(callback)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(const QString &event, BroadcastCallback callback)
{
    m_broadcasts.append(BroadcastBinding{event, std::move(callback)});
    return *this;
}

RealtimeChannel &RealtimeChannel::setBroadcastOptions(bool self, bool ack)
{
    m_broadcastSelf = self;
    m_broadcastAck = ack;
    return *this;
}

RealtimeChannel &RealtimeChannel::setPrivate(bool isPrivate)
{
    m_private = isPrivate;
    return *this;
}

QJsonObject RealtimeChannel::joinPayload() const
{
    QJsonArray changes;
    for (const ChangeBinding &binding : m_changes) {
        QJsonObject change{{"event", binding.event}, {"schema", binding.schema}, {"table", binding.table}};
        // An absent filter reads back as an empty string in handleJoinReply(), so leaving it out
        // still matches there.
        if (!binding.filter.isEmpty())
            change.insert("filter", binding.filter);
        changes.append(change);
    }
    const QJsonObject config{{"broadcast", QJsonObject{{"self", m_broadcastSelf}, {"ack", m_broadcastAck}}},
                             {"presence", QJsonObject{{"key", ""}}},
                             {"postgres_changes", changes},
                             {"private", m_private}};
    // The token is read anew for each join, so a rejoin carries the latest one.
    return QJsonObject{{"config", config}, {"access_token", m_socket->accessToken()}};
}

void RealtimeChannel::subscribe(StatusCallback status)
{
    // Subscribing again without a callback keeps the earlier one.
    if (status)
        m_status = std::move(status);
    m_wanted = true;
    if (m_state == State::Joined || m_state == State::Joining)
        return;
    m_socket->connectSocket();
    // Without a connection only the state changes; no join is sent until onSocketOpened() runs,
    // and sendBroadcast() can already wait for it.
    if (m_socket->isConnected())
        sendJoin();
    else
        setState(State::Joining);   // joined as soon as the socket opens
}

void RealtimeChannel::sendJoin()
{
    // A pending rejoin is dropped so that it can't start a second attempt beside this one.
    m_rejoinTimer.stop();
    setState(State::Joining);
    m_joinRef = m_socket->makeRef();
    // The handler keeps its own copy of the ref, because m_joinRef moves on with the next attempt.
    const QString joinRef = m_joinRef;
    QPointer<RealtimeChannel> self(this);
    m_socket->push(topic(), QStringLiteral("phx_join"), joinPayload(), m_joinRef,
                   [self, joinRef](const QString &status, const QJsonObject &response) {
                       // The reply counts only if the channel still exists, no newer join has
                       // begun and nobody has left meanwhile. The pointer has to be tested first,
                       // as the other two tests read through it.
                       if (!self || self->m_joinRef != joinRef || self->m_state != State::Joining)
                           return;
                       self->m_joinTimer.stop();
                       if (status == QLatin1String("ok")) {
                           self->handleJoinReply(response);
                           return;
                       }
                       self->setState(State::Errored);
                       // When the response holds no textual reason, the reply's status word is
                       // reported instead.
                       self->report(Status::ChannelError, response.value("reason").toString(status));
                       self->rejoinAfter(RealtimeClient::reconnectDelayMs(self->m_rejoinTries++));
                   });
    m_joinTimer.start();
}

void RealtimeChannel::handleJoinReply(const QJsonObject &response)
{
    // The server answers one id per requested change binding; match them up.
    const QJsonArray serverBindings = response.value(postgresChanges).toArray();
    // Marks server entries already taken, so identical bindings get different ids: two equal
    // bindings answered with ids 7 and 8 receive 7 and 8 in turn. Matching goes by content, so the
    // server's order doesn't matter.
    QList<bool> used(serverBindings.size(), false);
    for (ChangeBinding &binding : m_changes) {
        // Ids from an earlier join are void; clearing them also makes a missing match visible
        // below.
        binding.serverId = -1;
        for (int i = 0; i < serverBindings.size(); ++i) {
            const QJsonObject server = serverBindings.at(i).toObject();
            if (used[i] || server.value("event").toString() != binding.event
                || server.value("schema").toString() != binding.schema
                || server.value("table").toString() != binding.table
                || server.value("filter").toString() != binding.filter)
                continue;
            used[i] = true;
            binding.serverId = server.value("id").toInteger();
            break;
        }
        // One unmatched binding gives up the whole channel. unsubscribe() clears m_wanted, so
        // there is no automatic retry, and the callback hears Closed before this ChannelError.
        if (binding.serverId < 0) {
            unsubscribe();
            report(Status::ChannelError,
                   QStringLiteral("mismatch between server and client bindings for postgres changes"));
            return;
        }
    }
    m_rejoinTries = 0;
    setState(State::Joined);
    report(Status::Subscribed);
}

void RealtimeChannel::rejoinAfter(int delayMs)
{
    // Callers report the failure first, and that callback may have unsubscribed; the channel must
    // then stay closed.
    if (m_wanted)
        m_rejoinTimer.start(delayMs);
}

void RealtimeChannel::onSocketOpened()
{
    // Covers both a channel subscribed while offline, which is already Joining, and one that lost
    // its connection and is Errored.
    if (m_wanted && m_state != State::Joined)
        sendJoin();
}

void RealtimeChannel::onSocketClosed()
{
    // Neither timer is of use without a socket: the next join comes from onSocketOpened(), not
    // from a delay.
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    if (!m_wanted) {
        setState(State::Closed);
        return;
    }
    // A channel already Errored has reported its failure, so it isn't reported again.
    if (m_state == State::Joined || m_state == State::Joining) {
        setState(State::Errored);
        report(Status::ChannelError, QStringLiteral("connection lost"));
    }
}

void RealtimeChannel::onMessage(const QString &event, const QJsonObject &payload, const QString &joinRef)
{
    // A message naming another join attempt is stale: after rejoining with ref 9, a late phx_close
    // for ref 5 must not close the new attempt. A message without a join ref counts as current.
    const bool stale = !joinRef.isEmpty() && joinRef != m_joinRef;
    if (event == QLatin1String("phx_close")) {
        if (stale)
            return;
        m_joinTimer.stop();
        m_rejoinTimer.stop();
        // A close by the server ends the wish to be joined as well, so only a new subscribe()
        // brings the channel back.
        m_wanted = false;
        setState(State::Closed);
        report(Status::Closed);
        return;
    }
    if (event == QLatin1String("phx_error")) {
        if (stale || m_state == State::Closed)
            return;
        m_joinTimer.stop();
        setState(State::Errored);
        report(Status::ChannelError, payload.value("reason").toString());
        rejoinAfter(RealtimeClient::reconnectDelayMs(m_rejoinTries++));
        return;
    }
    // Replies also pass through here after their handler has run; they match no branch below and
    // are dropped.
    if (m_state != State::Joined)
        return;

    QPointer<RealtimeChannel> self(this);
    if (event == postgresChanges) {
        const QJsonObject data = payload.value("data").toObject();
        const QJsonArray ids = payload.value("ids").toArray();
        // Renames the wire fields for the callbacks: type becomes eventType, record becomes new,
        // old_record becomes old. A row that isn't an object becomes {}, so callbacks can read it
        // as an object in every case.
        const QJsonObject change{{"schema", data.value("schema")},
                                 {"table", data.value("table")},
                                 {"commit_timestamp", data.value("commit_timestamp")},
                                 {"eventType", data.value("type")},
                                 {"new", data.value("record").isObject() ? data.value("record") : QJsonObject()},
                                 {"old", data.value("old_record").isObject() ? data.value("old_record") : QJsonObject()},
                                 {"errors", data.value("errors")}};
        const QString type = data.value("type").toString();
        // Callbacks may unsubscribe or remove this channel: run over a copy and stop once it is gone.
        const QList<ChangeBinding> bindings = m_changes;
        for (const ChangeBinding &binding : bindings) {
            bool matches = false;
            // The server names the bindings a change belongs to: with ids [7, 8], the callbacks
            // whose serverId is 7 or 8 run. Without ids, table and event decide.
            for (const QJsonValue &id : ids)
                matches = matches || id.toInteger() == binding.serverId;
            if (ids.isEmpty())
                matches = binding.table == data.value("table").toString()
                          && (binding.event == QLatin1String("*") || binding.event == type);
            if (!matches || !binding.callback)
                continue;
            binding.callback(change);
            // The pointer is tested before m_state, which can't be read once the channel is gone.
            if (!self || m_state != State::Joined)
                return;
        }
        return;
    }
    if (event == QLatin1String("broadcast")) {
        const QString name = payload.value("event").toString();
        const QJsonObject body = payload.value("payload").toObject();
        const QList<BroadcastBinding> bindings = m_broadcasts;
        for (const BroadcastBinding &binding : bindings) {
            // A "*" binding receives every event, but its callback gets only the inner payload,
            // not the event's name.
            if ((binding.event != QLatin1String("*") && binding.event != name) || !binding.callback)
                continue;
            binding.callback(body);
            if (!self || m_state != State::Joined)
                return;
        }
    }
}

void RealtimeChannel::unsubscribe()
{
    m_wanted = false;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    // The leave is skipped while offline, since push() would buffer it and send it on the next
    // connection.
    if ((m_state == State::Joined || m_state == State::Joining) && m_socket->isConnected())
        m_socket->push(topic(), QStringLiteral("phx_leave"), {}, m_joinRef);
    // A channel that is already closed reports nothing, so repeated calls are harmless.
    if (m_state != State::Closed) {
        setState(State::Closed);
        report(Status::Closed);
    }
}

void RealtimeChannel::sendAccessToken(const QString &token)
{
    // Before the join no push is needed, because joinPayload() picks up the token itself.
    if (m_state == State::Joined)
        m_socket->push(topic(), QStringLiteral("access_token"), QJsonObject{{"access_token", token}}, m_joinRef);
}

void RealtimeChannel::setState(State state)
{
    // Setting the same state emits nothing, for example when sendJoin() follows an offline
    // subscribe() that already set Joining.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void RealtimeChannel::report(Status status, const QString &error)
{
    if (m_status) {
        // The callback may call subscribe() and replace m_status while it runs, so a copy is
        // called.
        const StatusCallback callback = m_status;
        callback(status, error);
    }
}

QCoro::Task<RealtimeChannel::SendResult> RealtimeChannel::sendBroadcast(const QString &event,
                                                                      const QJsonObject &payload)
{
    QPointer<RealtimeChannel> self(this);
    // A channel that is still joining sends once it has joined.
    while (self && m_wanted && m_state != State::Joined) {
        // The time-out covers one wait: each change of state that isn't Joined starts another ten
        // seconds. Leaving the channel clears m_wanted and ends the loop, which gives Error below.
        const auto changed = co_await qCoro(this, &RealtimeChannel::stateChanged, std::chrono::milliseconds(pushTimeoutMs));
        if (!changed.has_value())
            co_return SendResult::TimedOut;
    }
    if (!self || m_state != State::Joined)
        co_return SendResult::Error;

    const QJsonObject message{{"type", "broadcast"}, {"event", event}, {"payload", payload}};
    // Without acknowledgement, Ok says only that the message was handed to the socket.
    if (!m_broadcastAck) {
        m_socket->push(topic(), QStringLiteral("broadcast"), message, m_joinRef);
        co_return SendResult::Ok;
    }
    // Shared by the reply handler and the timer below. Whichever comes first finishes the promise,
    // and the other finds it finished and returns: a reply after 3 s gives its result, and the
    // timer at 10 s does nothing.
    auto promise = std::make_shared<QPromise<SendResult>>();
    promise->start();
    QFuture<SendResult> future = promise->future();
    m_socket->push(topic(), QStringLiteral("broadcast"), message, m_joinRef,
                                       [promise](const QString &status, const QJsonObject &) {
                                           if (promise->future().isFinished())
                                               return;
                                           promise->addResult(status == QLatin1String("ok") ? SendResult::Ok
                                                                                             : SendResult::Error);
                                           promise->finish();
                                       });
    // This also ends the wait when the connection drops, because the client then discards its
    // reply handlers uncalled.
    QTimer::singleShot(pushTimeoutMs, this, [promise] {
        if (promise->future().isFinished())
            return;
        promise->addResult(SendResult::TimedOut);
        promise->finish();
    });
    const SendResult result = co_await future;
    co_return result;
}
