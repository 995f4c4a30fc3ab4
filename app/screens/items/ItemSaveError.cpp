/*
 * Turns a caught failure into one sentence for the user. The failure is tried as an image storage
 * error, then as a backend error, and what matches neither is judged by its plain text. Each
 * branch looks for known fragments first and ends in a general sentence that carries the raw
 * message.
 */
#include "ItemSaveError.h"

#include "utils/ErrorText.h"

QString ItemSaveError::format(std::exception_ptr failure)
{
    if (const std::optional<ItemImageStorageError> error = ErrorText::as<ItemImageStorageError>(failure)) {
        const QString message = error->message().trimmed();
        if (message.contains(QLatin1String("row-level security policy")) || message.contains(QLatin1String("Unauthorized")))
            return QStringLiteral("You are not allowed to upload or update this item image for the current account.");
        return QStringLiteral("Unable to save item image: ") + message;
    }
    if (const std::optional<BackendError> error = ErrorText::backendError(failure)) {
        const QString message = error->message().trimmed();
        // Tested after trimming, so a message of blanks gets the retry sentence and not a prefix
        // with nothing behind it.
        if (message.isEmpty())
            return QStringLiteral("Unable to save item right now. Please try again.");
        // The index names are looked for before the general duplicate wording below, so that a
        // clash names the field concerned.
        if (message.contains(QLatin1String("ux_items_business_sku")))
            return QStringLiteral("An item with this SKU already exists in this business.");
        if (message.contains(QLatin1String("ux_items_business_barcode")))
            return QStringLiteral("An item with this barcode already exists in this business.");
        // These messages go out unchanged, without the general prefix.
        if (message.contains(QLatin1String("already exists in this business"))
            || message.contains(QLatin1String("Numeric values cannot be negative"))
            || message.contains(QLatin1String("do not have permission")))
            return message;
        return QStringLiteral("Unable to save item: ") + message;
    }
    const QString text = ErrorText::of(failure);
    // Matched as a fragment, so text wrapped around the sentence is dropped from what the user
    // sees.
    if (text.contains(QLatin1String("You do not have permission to add items")))
        return QStringLiteral("You do not have permission to add items in this account.");
    if (text.contains(QLatin1String("You do not have permission to edit items")))
        return QStringLiteral("You do not have permission to edit items in this account.");
    if (text.contains(QLatin1String("row-level security policy")) || text.contains(QLatin1String("status code 403"))
        || text.contains(QLatin1String("Unauthorized")))
        return QStringLiteral("You are not allowed to save this item for the current account.");
    return QStringLiteral("Unable to save item: ") + text;
}
