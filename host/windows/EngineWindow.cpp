/*
 * Ties an engine's view controller to the life of a native window. Creating the native window
 * starts the engine from the stored project, registers the plugins and embeds the view; the
 * first-frame callback later shows the window, and destroying it stops the engine. In between,
 * m_viewController decides the path of messages: while it is null they go straight to Win32Window.
 */
#include "EngineWindow.h"

#include "EngineLibrary.h"
#include "RegisterNativePlugins.h"

#include <vector>

EngineWindow::EngineWindow(const EngineProject &project) : m_project(project) {}

// Needed here because the base destructor can no longer reach this class's overrides. It does
// nothing when OnNativeWindowDestroying has already released the controller.
EngineWindow::~EngineWindow()
{
    DestroyViewController();
}

void EngineWindow::DestroyViewController()
{
    // Cleared before the engine stops, so no message reaches a half-stopped engine.
    ZentuViewController *controller = m_viewController;
    m_viewController = nullptr;
    if (controller)
        EngineLibrary::instance()->api.zentu_view_controller_destroy(controller);
}

bool EngineWindow::OnNativeWindowCreated()
{
    if (!Win32Window::OnNativeWindowCreated())
        return false;
    const EngineLibrary *library = EngineLibrary::instance();
    if (!library)
        return false;
    const EngineLibrary::Routines &engine = library->api;

    const RECT bounds = ClientBounds();
    // The array borrows its text from the strings in m_project and keeps their order.
    std::vector<const char *> arguments;
    for (const std::string &argument : m_project.entryPointArguments)
        arguments.push_back(argument.c_str());
    const ZentuEngineProjectDesc project{m_project.assetsPath.c_str(),
                                         m_project.icuDataPath.c_str(),
                                         m_project.applicationLibraryPath.c_str(),
                                         m_project.entryPointName.c_str(),
                                         static_cast<int>(arguments.size()),
                                         arguments.data(),
                                         m_project.engineOption1,
                                         m_project.engineOption2};
    // A controller from an earlier native window goes first, since the assignment below would lose
    // the only pointer to it.
    DestroyViewController();
    m_viewController =
        engine.zentu_view_controller_create(bounds.right - bounds.left, bounds.bottom - bounds.top, &project);
    if (!m_viewController)
        return false;
    ZentuEngine *running = engine.zentu_view_controller_engine(m_viewController);
    HWND view = engine.zentu_view_controller_view_window(m_viewController);
    // The controller stays in m_viewController on this failure, so a later DestroyViewController
    // still releases it.
    if (!running || !view)
        return false;
    RegisterNativePlugins(running, engine.zentu_engine_registrar_for_plugin);
    EmbedChild(view);
    // Set before the redraw is forced, so the frame it brings finds the callback in place; the
    // last argument comes back as FirstFrameAction's parameter.
    engine.zentu_engine_set_next_frame_callback(running, &EngineWindow::FirstFrameAction, this);
    engine.zentu_view_controller_force_redraw(m_viewController);
    return true;
}

void EngineWindow::FirstFrameAction(void *window)
{
    static_cast<EngineWindow *>(window)->ShowNormal();
}

void EngineWindow::OnNativeWindowDestroying()
{
    DestroyViewController();
    Win32Window::OnNativeWindowDestroying();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_viewController) {
        const EngineLibrary::Routines &engine = EngineLibrary::instance()->api;
        ZentuEngine *running = engine.zentu_view_controller_engine(m_viewController);
        LRESULT result = 0;
        // A true return ends the matter: result is the window's answer and Win32Window never sees
        // the message.
        if (engine.zentu_engine_handle_top_level_message(running, window, message, wparam, lparam, &result))
            return result;
        if (message == WM_FONTCHANGE)
            engine.zentu_engine_reload_system_fonts(running);
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
