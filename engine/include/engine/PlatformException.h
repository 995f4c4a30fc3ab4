#pragma once

#include "engine/MethodError.h"

#include <stdexcept>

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
