/*
 * Tracks the current context: a new one takes over and remembers the one before it, which becomes
 * current again when the new one goes.
 */
#include "engine/EngineContext.h"

namespace {
EngineContext *currentContext = nullptr;
}

EngineContext::EngineContext(EngineView *view, BinaryMessenger *messenger, QList<QByteArray> arguments)
    : m_view(view), m_messenger(messenger), m_arguments(std::move(arguments)), m_previous(currentContext)
{
    currentContext = this;
}

EngineContext::~EngineContext()
{
    if (currentContext == this)
        currentContext = m_previous;
}

EngineContext *EngineContext::current()
{
    return currentContext;
}
