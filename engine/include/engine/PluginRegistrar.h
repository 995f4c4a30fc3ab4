#pragma once

#include <QString>

class BinaryMessenger;
class EngineView;

// Given to a native plugin when it registers: its registration name, the native end of the
// named channels and the engine's view (for dialogs that need a parent).
class PluginRegistrar {
public:
    PluginRegistrar(QString name, BinaryMessenger *messenger, EngineView *view)
        : m_name(std::move(name)), m_messenger(messenger), m_view(view) {}

    const QString &name() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }
    EngineView *view() const { return m_view; }

private:
    QString m_name;
    BinaryMessenger *m_messenger;
    EngineView *m_view;
};
