#pragma once

#include "models/PartyRecord.h"

// Someone the business sells to: one row of "customers".
struct Customer : PartyRecord {
    std::optional<int> creditDueDays;       // days until a new credit invoice falls due

    // The editable columns. A member left unset keeps the copied value; `creditDueDays` set to
    // an empty optional clears the stored days.
    struct Changes {
        std::optional<QString> name, phone, email, address, state, gstNumber;
        std::optional<std::optional<int>> creditDueDays;
    };

    // Fails with TypeError when "id" is not a whole number or "credit_due_days" not a number.
    static Customer fromMap(const QJsonObject &row);
    // The shared columns and "credit_due_days" (null when none).
    QJsonObject toMap() const;
    // Keeps id, creation time and archived flag.
    Customer copyWith(const Changes &changes) const;

    bool operator==(const Customer &) const = default;
};
