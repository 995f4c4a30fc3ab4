#pragma once

#include <QString>

// One selectable country: display name, ISO 3166 region code and dial code with its "+".
struct Country {
    QString name;
    QString code;
    QString dialCode;

    bool operator==(const Country &) const = default;
};
