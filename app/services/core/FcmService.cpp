/*
 * Starts the push core by handing the messenger and the configured options to PushCoreClient; the
 * token sync does nothing.
 */
#include "FcmService.h"

#include "engine/PushCoreClient.h"
#include "utils/AppConfig.h"

QCoro::Task<void> FcmService::initializeCore(BinaryMessenger *messenger)
{
    auto initialized = PushCoreClient::initializeDefaultApp(messenger, AppConfig::pushOptions());
    co_await std::move(initialized);
}

QCoro::Task<void> FcmService::syncCurrentTokenToRemoteBusiness()
{
    co_return;
}
