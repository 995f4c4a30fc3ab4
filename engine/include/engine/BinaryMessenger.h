#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

// Answers a message. Called at most once; an empty answer means nobody serves the channel
// (or the handler does not know the message).
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// One end of the named channels between the application and the native side. What one end
// sends reaches the handler that the other end set for that channel. Delivery always goes
// through the event loop, never inside send().
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // `reply` may be empty when no answer is wanted.
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;

    // Sends and awaits the answer (empty when nobody serves the channel).
    QCoro::Task<QByteArray> request(const QString &channel, const QByteArray &message);
};
