#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// The lenient readers that the records share: scalars standing where a text is read become
// their text form (the number 7 reads "7").
namespace RowRead {

// The value's text form; none for missing or null.
std::optional<QString> optionalText(const QJsonValue &value);
QString text(const QJsonValue &value, const QString &fallback = {});
// A list: each element as text, in order; anything else: empty.
QStringList textList(const QJsonValue &value);
// A number, any fraction cut toward zero; `fallback` when missing or null; TypeError (naming
// `key`) for any other kind.
qint64 wholeNumber(const QJsonObject &map, const QString &key, qint64 fallback);
// An integer or none; TypeError for a fraction or any other kind.
std::optional<qint64> optionalInteger(const QJsonObject &map, const QString &key);

} // namespace RowRead

// A flag read leniently: booleans as they are, a number is true exactly when it equals 1,
// anything else (texts included) gives `fallback`.
bool _parseBool(const QJsonValue &value, bool fallback);
