#pragma once

#include <QByteArray>
#include <QList>

class BinaryMessenger;
class EngineView;

// What the application gets from the engine: the view to mount its root view into, its end
// of the named channels, and the entry-point arguments (UTF-8, in command-line order, an
// empty argument kept in its place).
class EngineContext {
public:
    EngineContext(EngineView *view, BinaryMessenger *messenger, QList<QByteArray> arguments);
    ~EngineContext();
    EngineContext(const EngineContext &) = delete;
    EngineContext &operator=(const EngineContext &) = delete;

    EngineView *view() const { return m_view; }
    BinaryMessenger *messenger() const { return m_messenger; }
    const QList<QByteArray> &arguments() const { return m_arguments; }

    // The context of the running engine (the last one created and not yet destroyed), or null.
    static EngineContext *current();

private:
    EngineView *m_view;
    BinaryMessenger *m_messenger;
    QList<QByteArray> m_arguments;
    EngineContext *m_previous;
};
