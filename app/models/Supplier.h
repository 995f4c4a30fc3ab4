#pragma once

#include "models/PartyRecord.h"

// Someone the business buys from: one row of "suppliers".
struct Supplier : PartyRecord {
    QString notes;

    // The editable columns; a member left unset keeps the copied value.
    struct Changes {
        std::optional<QString> name, phone, email, address, state, gstNumber, notes;
    };

    // Fails with TypeError when "id" is not a whole number.
    static Supplier fromMap(const QJsonObject &row);
    // The shared columns and "notes".
    QJsonObject toMap() const;
    // Keeps id, creation time and archived flag.
    Supplier copyWith(const Changes &changes) const;

    bool operator==(const Supplier &) const = default;
};
