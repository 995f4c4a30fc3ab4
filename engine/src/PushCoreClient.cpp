/*
 * Returns the host's default app if it is already listed, leaving the given options unused, and
 * otherwise has it set up with them. Exceptions from either channel call pass on to the caller.
 */
#include "engine/PushCoreClient.h"

#include "engine/MethodChannel.h"

// The options are taken by value because they are used after the first wait. The messenger has to
// live until the last call is answered.
QCoro::Task<PushCoreAppInfo> PushCoreClient::initializeDefaultApp(BinaryMessenger *messenger, PushCoreOptions options)
{
    const MethodChannel channel(messenger, QString::fromLatin1(kPushCoreChannel), pushCoreMethodCodec());
    const QString initializeCore = QStringLiteral("initializeCore");
    const QVariant apps = co_await channel.invoke(initializeCore);
    for (const QVariant &app : apps.toList()) {
        const auto info = app.value<PushCoreAppInfo>();
        if (info.name == QLatin1String(kPushCoreDefaultAppName))
            co_return info;
    }
    QVariantList arguments;
    arguments << QString::fromLatin1(kPushCoreDefaultAppName) << QVariant::fromValue(options);
    const QVariant answer = co_await channel.invoke(QStringLiteral("initializeApp"), arguments);
    co_return answer.value<PushCoreAppInfo>();
}
