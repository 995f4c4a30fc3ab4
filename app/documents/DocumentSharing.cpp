/*
 * Sends finished PDFs or file paths to the host over two method channels and turns the answers
 * into a bool or a Shared. The three public calls only build an argument map and go through
 * call(), which finds the messenger and translates channel errors into AppException or
 * NotRevealed.
 */
#include "DocumentSharing.h"

#include "engine/EngineContext.h"
#include "engine/MethodChannel.h"
#include "utils/AppException.h"

#include <QVariantMap>

namespace {
BinaryMessenger *&messengerOverride()
{
    static BinaryMessenger *messenger = nullptr;
    return messenger;
}

// The override wins; otherwise the running engine is looked up on every call, so no messenger is
// kept between calls.
BinaryMessenger *messenger()
{
    if (messengerOverride())
        return messengerOverride();
    EngineContext *context = EngineContext::current();
    if (!context || !context->messenger())
        throw AppException(QStringLiteral("Printing and sharing are not available"));
    return context->messenger();
}

// Also used on error details. A missing key or an answer that is not a map gives an empty folder
// and an empty list.
DocumentSharing::Shared sharedOf(const QVariant &answer)
{
    const QVariantMap map = answer.toMap();
    return {map.value(QStringLiteral("folder")).toString(), map.value(QStringLiteral("files")).toStringList()};
}

QCoro::Task<QVariant> call(QString channel, QString method, QVariantMap arguments)
{
    // Outside the try block: an AppException from here goes to the awaiting caller as it is.
    BinaryMessenger *target = messenger();
    try {
        co_return co_await MethodChannel(target, channel).invoke(method, arguments);
    } catch (const PlatformException &failure) {
        // The error code stands in when the host sent no message, so the text shown is not blank.
        const QString message = failure.error().message.isEmpty() ? failure.error().code : failure.error().message;
        const DocumentSharing::Shared shared = sharedOf(failure.error().details);
        // Without copied files in the details, a failed reveal is treated as an ordinary failure.
        // NotRevealed derives from AppException, so a caller that tells them apart must catch it
        // first.
        if (failure.error().code == QLatin1String("reveal-failed") && !shared.files.isEmpty())
            throw DocumentSharing::NotRevealed(message, shared);
        throw AppException(message);
    } catch (const MissingPluginException &) {
        throw AppException(QStringLiteral("Printing and sharing are not available"));
    }
}
} // namespace

void DocumentSharing::setMessengerForTesting(BinaryMessenger *messenger)
{
    messengerOverride() = messenger;
}

QCoro::Task<bool> DocumentSharing::printPdf(QByteArray bytes, QString fileName)
{
    const QVariantMap arguments{{"name", fileName}, {"bytes", bytes}};
    const QVariant answer = co_await call(printingChannel, QStringLiteral("printPdf"), arguments);
    // An empty answer converts to false, the same as a cancelled dialog.
    co_return answer.toBool();
}

QCoro::Task<DocumentSharing::Shared> DocumentSharing::sharePdf(QByteArray bytes, QString fileName)
{
    const QVariantMap arguments{{"name", fileName}, {"bytes", bytes}};
    const QVariant answer = co_await call(printingChannel, QStringLiteral("sharePdf"), arguments);
    co_return sharedOf(answer);
}

QCoro::Task<DocumentSharing::Shared> DocumentSharing::shareFiles(QStringList paths)
{
    const QVariantMap arguments{{"paths", paths}};
    const QVariant answer = co_await call(sharingChannel, QStringLiteral("shareFiles"), arguments);
    co_return sharedOf(answer);
}
