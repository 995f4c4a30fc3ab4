#pragma once

#include "engine/EngineProject.h"
#include "engine/EngineView.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>

class Engine;
class EngineView;

// Owns a running engine and its view, created for a size in physical pixels. When the engine
// or its view cannot be made, engine() or view() is null and errorString() says why.
class EngineViewController {
public:
    EngineViewController(const EngineProject &project, QSize size);
    ~EngineViewController();
    EngineViewController(const EngineViewController &) = delete;
    EngineViewController &operator=(const EngineViewController &) = delete;

    Engine *engine() const { return m_engine.get(); }
    EngineView *view() const { return m_view; }
    QString errorString() const { return m_error; }

private:
    // The host's window becomes the view's parent; the controller still removes the view
    // (with the application's root view) before it stops the engine.
    QPointer<EngineView> m_view;
    std::unique_ptr<Engine> m_engine;
    QString m_error;
};
