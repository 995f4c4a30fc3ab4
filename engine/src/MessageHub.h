#pragma once

#include "engine/BinaryMessenger.h"

#include <QHash>
#include <QObject>
#include <memory>

// Connects the application's end and the native end of the named channels: a message sent
// at one end is delivered, on the next turn of the event loop, to the handler that the other
// end set for the channel. Deliveries still queued when the hub goes are dropped.
class MessageHub : public QObject {
    Q_OBJECT
public:
    MessageHub();
    ~MessageHub() override;

    BinaryMessenger *appEnd() const;
    BinaryMessenger *nativeEnd() const;

private:
    class End;
    void deliver(End *to, const QString &channel, const QByteArray &message, BinaryReply reply);

    std::unique_ptr<End> m_app;
    std::unique_ptr<End> m_native;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
