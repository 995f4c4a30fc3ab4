#pragma once

#include <QString>
#include <optional>

// How the store's screens write statuses, figures and stored times.
namespace StoreTexts {

// The tone an order's status is drawn in: "new", "accepted", "rejected", "delivered", or
// "other" for anything else.
QString statusTone(const QString &status);
// A stock figure in its shortest decimal form, always with a fraction: 12 gives "12.0".
QString stockFigure(double stock);
// A stored instant as India's date and time in the app's way of writing them, or "Never" when
// absent or blank; a text that is no instant as it is stored.
QString dateOrNever(const std::optional<QString> &stored);
// Whether `text` contains the query (already trimmed and lower-cased), ignoring case.
bool matches(const QString &text, const QString &query);

} // namespace StoreTexts
