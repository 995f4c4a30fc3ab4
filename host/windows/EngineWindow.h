#pragma once

#include "EngineProject.h"
#include "Win32Window.h"

#include "engine/WindowsEmbedding.h"

// The window of Zentu: once its native window exists it starts the engine with the project,
// registers the native plugins, embeds the engine's view as its only child, lets the engine
// see every window message first, and shows itself when the engine has drawn its first frame.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject &project);
    ~EngineWindow() override;

    ZentuViewController *ViewController() const { return m_viewController; }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnNativeWindowCreated() override;
    void OnNativeWindowDestroying() override;

private:
    static void FirstFrameAction(void *window);
    void DestroyViewController();

    EngineProject m_project;
    ZentuViewController *m_viewController = nullptr;
};
