#include "FcmService.h"

#include "engine/PushCoreClient.h"
#include "utils/AppConfig.h"

QCoro::Task<void> FcmService::initializeCore(BinaryMessenger *messenger)
{
    const AppConfig::PushOptions push = AppConfig::pushOptions();
    PushCoreOptions options;
    options.apiKey = push.apiKey;
    options.appId = push.appId;
    options.messagingSenderId = push.messagingSenderId;
    options.projectId = push.projectId;
    options.authDomain = push.authDomain;
    options.storageBucket = push.storageBucket;
    co_await PushCoreClient::initializeDefaultApp(messenger, options);
}

QCoro::Task<void> FcmService::syncCurrentTokenToRemoteBusiness()
{
    co_return;
}
