#pragma once

#include "engine/EngineApi.h"
#include "engine/EngineProject.h"
#include "engine/BinaryMessenger.h"
#include "engine/EngineView.h"
#include "engine/PluginRegistrar.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class EngineContext;
class EngineView;
class MessageHub;

// Runs the application library of a project: loads it, resolves its entry routine and runs
// it with the entry-point arguments, and carries the named channels between the application
// and the native plugins.
class Engine : public QObject {
    Q_OBJECT
public:
    Engine(EngineProject project, EngineView *view, QObject *parent = nullptr);
    ~Engine() override;

    // Loads the application library and runs its entry routine. False with errorString()
    // when the library cannot be loaded, has no such entry routine, or the routine fails.
    bool run();
    // Runs a routine that is already linked in (tests), skipping the loader.
    bool runEntryRoutine(EngineEntryRoutine routine);
    QString errorString() const { return m_error; }

    const EngineProject &project() const { return m_project; }
    EngineView *view() const { return m_view; }
    // The application's end and the native end of the named channels.
    BinaryMessenger *appMessenger() const;
    BinaryMessenger *nativeMessenger() const;

    // One registrar per registration name, made on first request; the names in the order
    // they were first asked for.
    PluginRegistrar *registrarForPlugin(const QString &name);
    QStringList pluginRegistrationOrder() const { return m_registrationOrder; }

    // Runs `callback` once, after the next frame the view draws.
    void setNextFrameCallback(std::function<void()> callback);
    // Asks the view for a frame.
    void forceRedraw();

    // A relative project path resolved against the program's folder.
    static QString resolvePath(const QString &path);

private:
    EngineProject m_project;
    QPointer<EngineView> m_view;
    std::unique_ptr<MessageHub> m_hub;
    std::unique_ptr<EngineContext> m_context;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_registrationOrder;
    std::function<void()> m_nextFrameCallback;
    QLibrary m_library;
    QString m_error;
};
