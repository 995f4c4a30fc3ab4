/*
 * Sets up the default push app over a method channel, using the options from AppConfig. It first
 * asks which apps exist and creates one only when the default is not among them.
 */
#include "FcmService.h"

#include "engine/MethodChannel.h"
#include "engine/PushCoreProtocol.h"
#include "utils/AppConfig.h"

QCoro::Task<void> FcmService::initializeCore(BinaryMessenger *messenger)
{
    const MethodChannel channel(messenger, QString::fromLatin1(kPushCoreChannel), pushCoreMethodCodec());
    const QVariant apps = co_await channel.invoke(QString::fromLatin1("initializeCore"));
    for (const QVariant &app : apps.toList()) {
        // Makes repeated calls harmless: once the default app is listed, nothing more is sent.
        if (app.value<PushCoreAppInfo>().name == QLatin1String(kPushCoreDefaultAppName))
            co_return;
    }

    const AppConfig::PushOptions push = AppConfig::pushOptions();
    PushCoreOptions options;
    options.apiKey = push.apiKey;
    options.appId = push.appId;
    options.messagingSenderId = push.messagingSenderId;
    options.projectId = push.projectId;
    options.authDomain = push.authDomain;
    options.storageBucket = push.storageBucket;
    QVariantList arguments;
    // The arguments are positional, the app name first and its options second.
    arguments << QString::fromLatin1(kPushCoreDefaultAppName) << QVariant::fromValue(options);
    co_await channel.invoke(QString::fromLatin1("initializeApp"), arguments);
}

QCoro::Task<void> FcmService::syncCurrentTokenToRemoteBusiness()
{
    co_return;
}
