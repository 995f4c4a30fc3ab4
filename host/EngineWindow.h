#pragma once

#include "HostWindow.h"

#include "engine/EngineProject.h"

#include <memory>

class EngineViewController;

// The window of Zentu: when its native window exists it starts the engine with the project,
// registers the native plugins, embeds the engine's view as its only child, and shows itself
// once the engine has drawn its first frame.
class EngineWindow : public HostWindow {
    Q_OBJECT
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

    EngineViewController *viewController() const { return m_controller.get(); }
    QString errorString() const { return m_error; }

signals:
    void shownAtFirstFrame();

protected:
    bool onNativeWindowCreated() override;
    void onNativeWindowDestroying() override;

private:
    void firstFrame();

    EngineProject m_project;
    std::unique_ptr<EngineViewController> m_controller;
    QString m_error;
};
