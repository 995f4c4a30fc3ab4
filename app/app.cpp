#include "app.h"

#include "BackendClient.h"
#include "BusinessApp.h"
#include "engine/EngineContext.h"
#include "engine/EngineView.h"
#include "services/core/FcmService.h"
#include "utils/AppConfig.h"

#include <QApplication>

QCoro::Task<void> App::start(EngineContext &context)
{
    // 1. The toolkit: the host owns the application object; channels need its event loop.
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    EngineView *view = context.view();

    // 2. The push platform's core, answered by the host's core plugin. Nothing uses push
    // messages, so a core that cannot start must not keep the window from opening.
    try {
        co_await FcmService::initializeCore(context.messenger());
    } catch (const std::exception &error) {
        qWarning("Push platform core not initialised: %s", error.what());
    }

    // 3. The backend client; its constructor restores the stored sign-in. Refreshing an expired
    // restored token carries on in the background.
    BackendOptions options;
    options.pkceFlow = true;
    options.autoRefreshToken = true;
    options.persistSession = true;
    BackendClient::initialize(AppConfig::backendUrl(), AppConfig::publishableKey(), options);

    // 4. The root view. The engine's arguments are not used.
    if (view)
        view->setRootView(new BusinessApp);
}
