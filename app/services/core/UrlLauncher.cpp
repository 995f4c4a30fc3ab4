/*
 * Opens a link by asking the host's plugin over a method channel, or by calling the override when
 * one is set. The override is looked at first, so tests need no engine; without an engine or
 * messenger, or when the call throws, the answer is false.
 */
#include "UrlLauncher.h"

#include "engine/EngineContext.h"
#include "engine/MethodChannel.h"

#include <QVariantMap>

namespace {
UrlLauncher::Launch &launchOverride()
{
    static UrlLauncher::Launch launch;
    return launch;
}
} // namespace

void UrlLauncher::setLaunchForTesting(Launch launch)
{
    launchOverride() = std::move(launch);
}

QCoro::Task<bool> UrlLauncher::launch(QUrl url)
{
    if (launchOverride())
        co_return launchOverride()(url);
    EngineContext *context = EngineContext::current();
    if (!context || !context->messenger())
        co_return false;
    // Fully encoded, the link travels as plain ASCII: a space in it is sent as %20.
    const QVariantMap arguments{{"url", url.toString(QUrl::FullyEncoded)}};
    try {
        const QVariant answer = co_await MethodChannel(context->messenger(), channel).invoke(QStringLiteral("launch"), arguments);
        co_return answer.toBool();
    } catch (...) {
        co_return false;
    }
}
