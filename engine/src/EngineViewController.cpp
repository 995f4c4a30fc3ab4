#include "engine/EngineViewController.h"

#include "engine/Engine.h"
#include "engine/EngineView.h"

EngineViewController::EngineViewController(const EngineProject &project, QSize size)
{
    if (size.width() <= 0 || size.height() <= 0) {
        m_error = QStringLiteral("no view for an empty size");
        return;
    }
    m_view = new EngineView;
    m_view->resize(size);
    m_engine = std::make_unique<Engine>(project, m_view);
    if (!m_engine->run()) {
        m_error = m_engine->errorString();
        m_engine.reset();
    }
}

// The view, with the application's root view in it, goes before the engine that serves it.
EngineViewController::~EngineViewController()
{
    delete m_view.data();
    m_engine.reset();
}
