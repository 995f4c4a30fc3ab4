// A stand-in for data/app.so in the host's tests: it initialises the push core as the real
// application does, reports what it got on standard error, and then mounts its root view.
#include "engine/EngineApi.h"
#include "engine/EngineView.h"
#include "engine/PushCoreClient.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QCoroTask>
#include <cstdio>

namespace {

QCoro::Task<void> start(EngineContext *context)
{
    QByteArray arguments;
    for (const QByteArray &argument : context->arguments())
        arguments += '[' + argument.toHex() + ']';
    std::fprintf(stderr, "test app: arguments %s\n", arguments.constData());
    std::fprintf(stderr, "test app: settings %s\n", qPrintable(QSettings().fileName()));

    PushCoreOptions options{QStringLiteral("test-api-key"), QStringLiteral("1:1:web:test"), QStringLiteral("1"),
                            QStringLiteral("test-project"), {}, {}};
    QPointer<EngineView> view = context->view();
    QString text;
    try {
        const PushCoreAppInfo app = co_await PushCoreClient::initializeDefaultApp(context->messenger(), options);
        text = QStringLiteral("push core app %1 for %2").arg(app.name, app.options.projectId);
    } catch (const std::exception &error) {
        text = QStringLiteral("push core failed: %1").arg(QString::fromUtf8(error.what()));
    }
    std::fprintf(stderr, "test app: %s\n", qPrintable(text));
    if (view) {
        auto *root = new QLabel(text);
        root->setObjectName(QStringLiteral("testRoot"));
        view->setRootView(root);
    }
}

} // namespace

ZENTU_APP_ENTRY(main)
{
    start(context);
    return 0;
}
