#pragma once

#include "TopicSend.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <deque>

class PeerChannel;
class RealtimeServer;

// The other zentu-backend processes serving the same database, as the realtime service sees
// them. The broadcasts and presence changes this process's clients make are told to them; theirs
// are delivered here as the local ones are, each reader's right to the topic checked here. Each
// process keeps a copy of the others' presences for presence_state: sent whole when a process
// starts or asks, kept in step by the diffs after. A process not heard from for kSilenceMs has
// gone (every process says it is alive each kAliveMs): its presences leave. One that stops says so.
class RealtimePeers : public QObject {
    Q_OBJECT
public:
    static constexpr int kAliveMs = 3000;
    static constexpr int kSilenceMs = 12000;

    RealtimePeers(RealtimeServer &server, QObject *parent = nullptr);

    // Listens, and asks the others for their presences.
    void start();
    const QString &id() const;
    // Tells the others of a message sent on a topic here.
    void share(const TopicSend &send, const TopicOutgoing &outgoing);
    // Adds the presences the others track on the topic to `state`.
    void collectPresence(const QString &topic, bool isPrivate, QJsonObject &state) const;
    // Tells the others that this process ends: its presences leave now, not after its silence.
    // Broadcasts made here after it still reach them; presence changes no longer do.
    void sayGoodbye();
    // Sends what is still to go; returns once it went.
    void finishSharing();

private:
    // The presences one process tracks on one topic.
    struct TopicPresences {
        QString topic;
        QString name;
        bool isPrivate = false;
        bool checked = false;   // as the tracking channel would send its diffs
        QJsonObject state;      // {key: {metas: [...]}}
    };
    struct Peer {
        qint64 lastHeardMs = 0;
        QHash<QString, TopicPresences> topics;   // by privacy and topic
    };
    // A message for this process's channels, sent one after another in the order heard.
    struct Relay {
        TopicSend send;
        TopicOutgoing outgoing;
    };

    void hear(const QJsonObject &message);
    void heardTopicMessage(Peer &peer, const QJsonObject &message);
    void heardState(Peer &peer, const QJsonObject &message);
    void sendState(bool ask);
    void tick();
    // The process has gone: its presences leave.
    void forget(const QString &id);
    // Puts `state` in place of what `entry` held, delivering the difference as a presence diff.
    void replacePresences(const TopicPresences &entry, const QJsonObject &state, Peer &peer);
    void relayPresenceDiff(const TopicPresences &entry, const QJsonObject &joins, const QJsonObject &leaves);
    void relay(const Relay &relay);
    void relayNext();

    RealtimeServer &m_server;
    PeerChannel *m_channel;
    QHash<QString, Peer> m_peers;
    QTimer m_alive;
    std::deque<Relay> m_relays;
    bool m_relaying = false;
    bool m_gone = false;   // said goodbye
};
