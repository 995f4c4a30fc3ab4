#pragma once

#include <QColor>
#include <QString>
#include <optional>

// How the store's screens write statuses, figures and stored times.
namespace StoreTexts {

// "new" blue, "accepted" green, "rejected" red, "delivered" teal, anything else grey.
QColor statusColour(const QString &status);
// A stock figure in its shortest decimal form, always with a fraction: 12 gives "12.0".
QString stockFigure(double stock);
// The stored text as it is, or "Never" when absent or blank.
QString dateOrNever(const std::optional<QString> &stored);
// Whether `text` contains the query (already trimmed and lower-cased), ignoring case.
bool matches(const QString &text, const QString &query);

} // namespace StoreTexts
