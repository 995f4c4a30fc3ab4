/*
 * Loads the application library, calls its entry routine with a context, and owns what the two
 * sides talk through: the message hub and one registrar per plugin name. run() resolves the path,
 * loads the library, looks up the symbol and calls it; a step that fails leaves its reason in
 * m_error and returns false. The application gets one end of the hub and the plugin registrars get
 * the other.
 */
#include "engine/Engine.h"

#include "MessageHub.h"
#include "engine/EngineContext.h"
#include "engine/EngineView.h"
#include "engine/PluginRegistrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

Engine::Engine(EngineProject project, EngineView *view, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_view(view), m_hub(std::make_unique<MessageHub>())
{
    if (m_view)
        connect(m_view, &EngineView::frameDrawn, this, [this] {
            // Taken out before it runs, so it fires for one frame only and may itself set a
            // callback for a later frame.
            if (auto callback = std::exchange(m_nextFrameCallback, nullptr))
                callback();
        });
}

// The context goes first so the application sees no engine while the rest is torn down;
// the library stays loaded, since objects of the application may outlive this.
Engine::~Engine()
{
    m_context.reset();
    // The registrars were given the hub's native end, so they have to go before the hub.
    m_registrars.clear();
    m_hub.reset();
}

BinaryMessenger *Engine::appMessenger() const
{
    return m_hub->appEnd();
}

BinaryMessenger *Engine::nativeMessenger() const
{
    return m_hub->nativeEnd();
}

QString Engine::resolvePath(const QString &path)
{
    // An empty path stays empty so that run() reports it as not found; joined to the program's
    // folder it would name a folder that exists.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool Engine::run()
{
    const QString path = resolvePath(m_project.applicationLibraryPath);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_error = QStringLiteral("application library not found: %1").arg(path);
        return false;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = QStringLiteral("cannot load the application library: %1").arg(m_library.errorString());
        return false;
    }
    const QByteArray symbol = entrySymbolFor(m_project.entryPointName);
    auto routine = reinterpret_cast<EngineEntryRoutine>(m_library.resolve(symbol.constData()));
    if (!routine) {
        m_error = QStringLiteral("the application library has no entry routine %1")
                      .arg(QString::fromLatin1(symbol));
        return false;
    }
    return runEntryRoutine(routine);
}

bool Engine::runEntryRoutine(EngineEntryRoutine routine)
{
    if (!m_view) {
        m_error = QStringLiteral("the engine has no view");
        return false;
    }
    // The context stays after the routine returns, also when the status is not zero; the
    // destructor resets it.
    m_context = std::make_unique<EngineContext>(m_view, appMessenger(), m_project.entryPointArguments);
    const int status = routine(m_context.get());
    if (status != 0) {
        m_error = QStringLiteral("the entry routine failed with status %1").arg(status);
        return false;
    }
    return true;
}

PluginRegistrar *Engine::registrarForPlugin(const QString &name)
{
    // A new name gets an empty entry here, filled just below. Asking again for the same name
    // returns the same registrar and does not add the name to the order twice.
    auto &registrar = m_registrars[name];
    if (!registrar) {
        registrar = std::make_unique<PluginRegistrar>(name, nativeMessenger(), m_view);
        m_registrationOrder.append(name);
    }
    return registrar.get();
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    // A callback still waiting for its frame is replaced and does not run.
    m_nextFrameCallback = std::move(callback);
}

void Engine::forceRedraw()
{
    if (m_view)
        m_view->scheduleFrame();
}
