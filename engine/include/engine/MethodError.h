#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

// The error envelope of a method reply: a code, an optional message and optional details.
struct MethodError {
    QString code;
    QString message;
    QVariant details;
};

// Thrown by MethodChannel::invoke when the native side answers an error envelope. what() is
// the message (or the code when there is no message).
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(MethodError error)
        : std::runtime_error((error.message.isEmpty() ? error.code : error.message).toStdString()),
          m_error(std::move(error)) {}
    const MethodError &error() const { return m_error; }

private:
    MethodError m_error;
};

// Thrown when nobody serves the channel or the method (an empty reply).
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString &channel, const QString &method)
        : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, channel).toStdString()) {}
};
