/*
 * Exchanges topic messages and presences with the other processes over a PeerChannel, and keeps a
 * copy of each one's presences in m_peers. What arrives enters hear(): single presence messages
 * apply a diff to the copy, whole states are compared with it, and the result goes through a queue
 * that passes one Relay at a time to RealtimeServer::sendOnTopic(). Relays carry the relayed mark,
 * without which they would be shared again. After sayGoodbye() no state or presence change leaves
 * this process any more.
 */
#include "RealtimePeers.h"

#include "JoinedChannel.h"
#include "PeerChannel.h"
#include "RealtimeServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <memory>

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A private and a public topic of one name are different topics, so the privacy is part of the
// key: "private:realtime:room" and "public:realtime:room" are held apart.
QString topicKey(bool isPrivate, const QString &topic)
{
    return (isPrivate ? QStringLiteral("private:") : QStringLiteral("public:")) + topic;
}

// The metas of a presence state ({key: {metas: [...]}}) as "key" and "phx_ref" pairs.
QSet<std::pair<QString, QString>> refsOf(const QJsonObject &state)
{
    QSet<std::pair<QString, QString>> refs;
    for (auto key = state.begin(); key != state.end(); ++key)
        for (const QJsonValue &meta : key.value().toObject().value(QLatin1String("metas")).toArray())
            refs.insert({key.key(), meta.toObject().value(QLatin1String("phx_ref")).toString()});
    return refs;
}

// The metas of `state` that `refs` does not hold.
QJsonObject metasBesides(const QJsonObject &state, const QSet<std::pair<QString, QString>> &refs)
{
    QJsonObject kept;
    for (auto key = state.begin(); key != state.end(); ++key) {
        QJsonArray metas;
        for (const QJsonValue &meta : key.value().toObject().value(QLatin1String("metas")).toArray())
            if (!refs.contains({key.key(), meta.toObject().value(QLatin1String("phx_ref")).toString()}))
                metas.append(meta);
        // A key left without metas is dropped, so callers can take an empty result to mean that no
        // presence is left.
        if (!metas.isEmpty())
            kept.insert(key.key(), QJsonObject{{"metas", metas}});
    }
    return kept;
}

// `state` after a presence diff: the leaves taken out, then the joins added.
QJsonObject afterDiff(const QJsonObject &state, const QJsonObject &joins, const QJsonObject &leaves)
{
    // Leaves go by ref and come first, then the joins are appended to what remains under the key:
    // with refs a and b under u1, a leave of a and a join of c give b and c.
    QJsonObject next = metasBesides(state, refsOf(leaves));
    for (auto key = joins.begin(); key != joins.end(); ++key) {
        QJsonArray metas = next.value(key.key()).toObject().value(QLatin1String("metas")).toArray();
        for (const QJsonValue &meta : key.value().toObject().value(QLatin1String("metas")).toArray())
            metas.append(meta);
        next.insert(key.key(), QJsonObject{{"metas", metas}});
    }
    return next;
}

} // namespace

RealtimePeers::RealtimePeers(RealtimeServer &server, QObject *parent)
    : QObject(parent), m_server(server),
      m_channel(new PeerChannel(server.settings().databaseUrl, server.database(), this))
{
    connect(m_channel, &PeerChannel::heard, this, &RealtimePeers::hear);
    // Whatever was said while this process could not hear is asked for again.
    connect(m_channel, &PeerChannel::reopened, this, [this] { sendState(true); });
    connect(&m_alive, &QTimer::timeout, this, &RealtimePeers::tick);
}

const QString &RealtimePeers::id() const { return m_channel->id(); }

void RealtimePeers::start()
{
    m_channel->start();
    // The state sent here doubles as the question: others answer it with their own state, sent
    // with ask false, so the exchange ends after one round.
    sendState(true);
    m_alive.start(kAliveMs);
}

void RealtimePeers::share(const TopicSend &send, const TopicOutgoing &outgoing)
{
    // Alone on the database (the usual shop): no round trip. A process that starts asks for
    // the presences and says it is there before its clients can join.
    if (m_peers.isEmpty())
        return;
    // After the goodbye a presence would linger there until its silence gave it up.
    if (m_gone && send.presenceOnly)
        return;
    QJsonObject message{{"kind", "topic"},
                        {"topic", send.topic},
                        {"name", send.name},
                        {"private", send.isPrivate},
                        {"checked", send.checked},
                        {"extension", send.extension},
                        {"user_event", send.userEvent},
                        {"event", outgoing.event}};
    if (outgoing.isBinary)
        message.insert("binary", QString::fromLatin1(outgoing.binaryPayload.toBase64()));
    else
        message.insert("payload", outgoing.payload);
    m_channel->send(message);
}

void RealtimePeers::collectPresence(const QString &topic, bool isPrivate, QJsonObject &state) const
{
    const QString key = topicKey(isPrivate, topic);
    for (const Peer &peer : m_peers) {
        const auto entry = peer.topics.constFind(key);
        if (entry == peer.topics.cend())
            continue;
        // Metas are appended to those already in `state`, so a key present on two processes shows
        // once with the metas of both, not just with the last one written.
        for (auto presence = entry->state.begin(); presence != entry->state.end(); ++presence) {
            QJsonArray metas = state.value(presence.key()).toObject().value(QLatin1String("metas")).toArray();
            for (const QJsonValue &meta : presence.value().toObject().value(QLatin1String("metas")).toArray())
                metas.append(meta);
            state.insert(presence.key(), QJsonObject{{"metas", metas}});
        }
    }
}

void RealtimePeers::hear(const QJsonObject &message)
{
    const QString from = message.value(QLatin1String("from")).toString();
    if (from.isEmpty())
        return;
    const QString kind = message.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("gone")) {
        // Handled before the lookup below, whose operator[] would add the peer again.
        forget(from);
        return;
    }
    const bool known = m_peers.contains(from);
    // Creates the peer if it is new. The reference points into m_peers, so nothing called while it
    // is in use may add or remove a peer. The time is stamped for the other kinds alike, so an
    // "alive" message needs no branch of its own.
    Peer &peer = m_peers[from];
    peer.lastHeardMs = nowMs();
    if (kind == QLatin1String("state")) {
        heardState(peer, message);
        if (message.value(QLatin1String("ask")).toBool())
            sendState(false);
        return;
    }
    // A process this one had given up on (or never heard start): its presences are asked for.
    if (!known)
        m_channel->send(QJsonObject{{"kind", "ask"}, {"to", from}});
    // Until the answer to an ask arrives, the copy of a new peer holds just the joins heard since.
    // The answer is compared by ref, so those are not announced twice.
    if (kind == QLatin1String("topic"))
        heardTopicMessage(peer, message);
    else if (kind == QLatin1String("ask") && message.value(QLatin1String("to")).toString() == id())
        sendState(false);
}

void RealtimePeers::heardTopicMessage(Peer &peer, const QJsonObject &message)
{
    Relay relay;
    relay.send.topic = message.value(QLatin1String("topic")).toString();
    relay.send.name = message.value(QLatin1String("name")).toString();
    relay.send.isPrivate = message.value(QLatin1String("private")).toBool();
    relay.send.checked = message.value(QLatin1String("checked")).toBool();
    relay.send.extension = message.value(QLatin1String("extension")).toString();
    relay.send.userEvent = message.value(QLatin1String("user_event")).toString();
    relay.send.presenceOnly = relay.send.extension == QLatin1String("presence");
    relay.send.relayed = true;
    relay.outgoing.event = message.value(QLatin1String("event")).toString();
    relay.outgoing.userEvent = relay.send.userEvent;
    relay.outgoing.payload = message.value(QLatin1String("payload")).toObject();
    if (message.contains(QLatin1String("binary"))) {
        relay.outgoing.isBinary = true;
        relay.outgoing.binaryPayload =
            QByteArray::fromBase64(message.value(QLatin1String("binary")).toString().toLatin1());
    }
    if (relay.send.topic.isEmpty() || relay.send.name.isEmpty())
        return;
    if (relay.send.presenceOnly) {
        const QString key = topicKey(relay.send.isPrivate, relay.send.topic);
        // The copy changes before the diff is queued, so a presence state collected meanwhile
        // already holds it. An entry emptied by its leaves is removed again.
        TopicPresences &entry = peer.topics[key];
        entry.topic = relay.send.topic;
        entry.name = relay.send.name;
        entry.isPrivate = relay.send.isPrivate;
        entry.checked = relay.send.checked;
        entry.state = afterDiff(entry.state, relay.outgoing.payload.value(QLatin1String("joins")).toObject(),
                                relay.outgoing.payload.value(QLatin1String("leaves")).toObject());
        if (entry.state.isEmpty())
            peer.topics.remove(key);
    }
    this->relay(relay);
}

void RealtimePeers::heardState(Peer &peer, const QJsonObject &message)
{
    QHash<QString, TopicPresences> heard;
    for (const QJsonValue &value : message.value(QLatin1String("topics")).toArray()) {
        const QJsonObject object = value.toObject();
        TopicPresences entry;
        entry.topic = object.value(QLatin1String("topic")).toString();
        entry.name = object.value(QLatin1String("name")).toString();
        entry.isPrivate = object.value(QLatin1String("private")).toBool();
        entry.checked = object.value(QLatin1String("checked")).toBool();
        entry.state = object.value(QLatin1String("state")).toObject();
        if (!entry.topic.isEmpty() && !entry.name.isEmpty())
            heard.insert(topicKey(entry.isPrivate, entry.topic), entry);
    }
    // Topics it no longer tracks anything on, then those it does.
    const QHash<QString, TopicPresences> held = peer.topics;
    // `held` is a copy because replacePresences() removes from peer.topics during the walk.
    for (auto entry = held.begin(); entry != held.end(); ++entry)
        if (!heard.contains(entry.key()))
            replacePresences(entry.value(), {}, peer);
    for (auto entry = heard.begin(); entry != heard.end(); ++entry) {
        // `before` joins the name and `checked` just heard with the state held until now. That
        // state is empty for a new topic, so all its metas become joins.
        TopicPresences before = entry.value();
        before.state = peer.topics.value(entry.key()).state;
        replacePresences(before, entry->state, peer);
    }
}

void RealtimePeers::replacePresences(const TopicPresences &entry, const QJsonObject &state, Peer &peer)
{
    // Compared by key and ref: held a and b, new state b and c, gives a as leave and c as join.
    // Equal states give neither, so a state sent again relays nothing.
    const QJsonObject leaves = metasBesides(entry.state, refsOf(state));
    const QJsonObject joins = metasBesides(state, refsOf(entry.state));
    const QString key = topicKey(entry.isPrivate, entry.topic);
    if (state.isEmpty()) {
        peer.topics.remove(key);
    } else {
        TopicPresences &kept = peer.topics[key];
        kept = entry;
        kept.state = state;
    }
    if (!joins.isEmpty() || !leaves.isEmpty())
        relayPresenceDiff(entry, joins, leaves);
}

void RealtimePeers::relayPresenceDiff(const TopicPresences &entry, const QJsonObject &joins, const QJsonObject &leaves)
{
    Relay relay;
    relay.send.topic = entry.topic;
    relay.send.name = entry.name;
    relay.send.isPrivate = entry.isPrivate;
    relay.send.checked = entry.checked;
    relay.send.extension = QStringLiteral("presence");
    relay.send.presenceOnly = true;
    relay.send.relayed = true;
    relay.outgoing.event = QStringLiteral("presence_diff");
    relay.outgoing.payload = QJsonObject{{"joins", joins}, {"leaves", leaves}};
    this->relay(relay);
}

void RealtimePeers::sendState(bool ask)
{
    // After the goodbye a state would make the others add this process again in hear().
    if (m_gone)
        return;
    struct Tracked {
        JoinedChannel channel;
        QJsonObject state;
        bool checked = false;
    };
    QHash<QString, Tracked> tracked;
    for (const JoinedChannel &channel : m_server.trackedChannels()) {
        Tracked &entry = tracked[topicKey(channel.isPrivateTopic(), channel.topic)];
        entry.channel = channel;
        // One checked channel makes the whole topic checked, so the others ask for their readers'
        // rights even if further channels here are unchecked.
        entry.checked = entry.checked || channel.isChecked();
        QJsonArray metas = entry.state.value(channel.presenceKey).toObject().value(QLatin1String("metas")).toArray();
        // trackedChannels() must return only channels with a presence, as it is dereferenced here.
        // Two channels with one key give that key two metas.
        metas.append(*channel.presence);
        entry.state.insert(channel.presenceKey, QJsonObject{{"metas", metas}});
    }
    QJsonArray topics;
    for (const Tracked &entry : std::as_const(tracked))
        topics.append(QJsonObject{{"topic", entry.channel.topic},
                                  {"name", entry.channel.name},
                                  {"private", entry.channel.isPrivateTopic()},
                                  {"checked", entry.checked},
                                  {"state", entry.state}});
    // Sent even with no topics: an empty list tells the others to drop what they still hold for
    // this process.
    m_channel->send(QJsonObject{{"kind", "state"}, {"ask", ask}, {"topics", topics}});
}

void RealtimePeers::tick()
{
    m_channel->send(QJsonObject{{"kind", "alive"}});
    const qint64 now = nowMs();
    QStringList gone;
    // At exactly 12000 ms of silence a peer stays; with a check every 3000 ms it is dropped some
    // 12 to 15 seconds after its last message. The ids are collected first because forget()
    // removes from m_peers.
    for (auto peer = m_peers.begin(); peer != m_peers.end(); ++peer)
        if (now - peer->lastHeardMs > kSilenceMs)
            gone << peer.key();
    for (const QString &id : std::as_const(gone))
        forget(id);
}

void RealtimePeers::forget(const QString &id)
{
    if (!m_peers.contains(id))
        return;
    // Taken out first, so collectPresence() no longer counts the peer while its leaves are
    // relayed; replacePresences() then works on this local copy.
    Peer peer = m_peers.take(id);
    const QHash<QString, TopicPresences> held = peer.topics;
    for (const TopicPresences &entry : held)
        replacePresences(entry, {}, peer);
}

void RealtimePeers::sayGoodbye()
{
    if (m_gone)
        return;
    // The timer stops along with this, as a later alive message would bring the process back into
    // the others' lists.
    m_gone = true;
    m_alive.stop();
    m_channel->sendNow(QJsonObject{{"kind", "gone"}});
}

void RealtimePeers::finishSharing()
{
    m_channel->flushNow();
}

void RealtimePeers::relay(const Relay &relay)
{
    m_relays.push_back(relay);
    relayNext();
}

void RealtimePeers::relayNext()
{
    // One after another, in the order heard: a checked one waits for its readers' rights.
    while (!m_relaying && !m_relays.empty()) {
        const Relay next = m_relays.front();
        m_relays.pop_front();
        m_relaying = true;
        // sendOnTopic() may call back before it returns, or later after a rights query. While
        // `waited` is false the callback just clears m_relaying and this loop takes the next
        // message; once it is true the callback itself goes on. Ten unchecked messages thus run in
        // the loop, not ten calls deep. A refusal is ignored: its message is dropped and the queue
        // moves on.
        auto waited = std::make_shared<bool>(false);
        QPointer<RealtimePeers> self(this);
        const TopicOutgoing outgoing = next.outgoing;
        m_server.sendOnTopic(next.send, [outgoing] { return std::optional<TopicOutgoing>(outgoing); },
                             [self, waited](const QString &) {
                                 if (!self)
                                     return;
                                 self->m_relaying = false;
                                 if (*waited)
                                     self->relayNext();
                             });
        *waited = true;
    }
}
