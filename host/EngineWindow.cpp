/*
 * Ties the engine's lifetime to the native window: the controller is built once the window is
 * created and released before it goes. If the engine or its view is missing, start-up stops and
 * the reason is left in m_error. On success the window stays hidden until the next-frame callback
 * shows it.
 */
#include "EngineWindow.h"

#include "HostLog.h"
#include "NativePlugins.h"
#include "engine/Engine.h"
#include "engine/EngineView.h"
#include "engine/EngineViewController.h"

#include <QPointer>

EngineWindow::EngineWindow(EngineProject project) : m_project(std::move(project)) {}

EngineWindow::~EngineWindow()
{
    // By the time ~HostWindow calls onNativeWindowDestroying, this class's override is no longer
    // reached, so the controller must be released here.
    m_controller.reset();
}

bool EngineWindow::onNativeWindowCreated()
{
    if (!HostWindow::onNativeWindowCreated())
        return false;
    // Without this reset the new controller would be built while the old one still existed.
    m_controller.reset();
    m_controller = std::make_unique<EngineViewController>(m_project, clientSize());
    if (!m_controller->engine() || !m_controller->view()) {
        m_error = m_controller->errorString();
        return false;
    }
    Engine *engine = m_controller->engine();
    NativePlugins::registerAll(engine);
    embedChild(m_controller->view());
    // The callback may run after the window is gone; the QPointer is then null.
    QPointer<EngineWindow> self(this);
    engine->setNextFrameCallback([self] {
        if (self)
            self->firstFrame();
    });
    engine->forceRedraw();
    return true;
}

void EngineWindow::onNativeWindowDestroying()
{
    // Cleared before the controller goes, so nothing reaches a half-stopped engine.
    std::unique_ptr<EngineViewController> controller = std::move(m_controller);
    controller.reset();
    HostWindow::onNativeWindowDestroying();
}

void EngineWindow::firstFrame()
{
    showWindow();
    const QRect frame = geometry();
    qCInfo(lcHost).noquote() << QStringLiteral("first frame: window \"%1\" shown at %2,%3 size %4x%5")
                                    .arg(windowTitle())
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height());
    emit shownAtFirstFrame();
}
