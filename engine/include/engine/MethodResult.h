#pragma once

#include "engine/BinaryMessenger.h"
#include "engine/StandardMethodCodec.h"

#include <memory>

// The answer a method call handler gives, once: success, error or not implemented. A result
// that is dropped unanswered answers "not implemented", so the caller never waits forever.
class MethodResult {
public:
    MethodResult(BinaryReply reply, const StandardMethodCodec *codec);

    void success(const QVariant &result = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
