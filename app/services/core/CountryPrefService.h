#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Remembers the dial code of the country last chosen in the invoice editor.
class CountryPrefService {
public:
    static inline const QString key = QStringLiteral("selected_country_code");

    static QCoro::Task<std::optional<QString>> getSavedCountryCode();
    static QCoro::Task<void> saveCountryCode(QString dialCode);
};
