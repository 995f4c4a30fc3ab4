/*
 * Sends one open-file request to the platform through a method channel and suspends until the
 * answer arrives; the overload without arguments only finds the running engine's messenger first.
 */
#include "ItemImagePicker.h"

#include "engine/EngineContext.h"
#include "engine/MethodChannel.h"
#include "utils/AppException.h"

#include <QVariantMap>

QCoro::Task<std::optional<QString>> ItemImagePicker::pickImage()
{
    EngineContext *context = EngineContext::current();
    if (!context || !context->messenger())
        throw AppException(QStringLiteral("The image picker is not available"));
    co_return co_await pickImage(context->messenger());
}

QCoro::Task<std::optional<QString>> ItemImagePicker::pickImage(BinaryMessenger *messenger)
{
    const QVariantMap arguments{{"label", QStringLiteral("Images")}, {"extensions", extensions}};
    const QVariant answer = co_await MethodChannel(messenger, channel).invoke(QStringLiteral("openFile"), arguments);
    // An answer that is not a string, or is an empty one, counts as a cancelled pick.
    if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}
