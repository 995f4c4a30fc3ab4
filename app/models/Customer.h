#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Someone the business sells to: one row of "customers".
struct Customer {
    std::optional<qint64> id;               // none until stored
    QString name;
    QString phone;                          // as typed
    QString email;
    QString address;
    QString state;                          // one of the 36 states, or whatever was stored
    QString gstNumber;
    std::optional<int> creditDueDays;       // days until a new credit invoice falls due
    QString createdAt;                      // UTC ISO-8601; read only, never sent
    bool isArchived = false;

    // The editable columns. A member left unset keeps the copied value; `creditDueDays` set to
    // an empty optional clears the stored days.
    struct Changes {
        std::optional<QString> name, phone, email, address, state, gstNumber;
        std::optional<std::optional<int>> creditDueDays;
    };

    // Fails with TypeError when "id" is not a whole number or "credit_due_days" not a number.
    static Customer fromMap(const QJsonObject &row);
    // "name", "phone", "email", "address", "state", "gst_number", "credit_due_days" (null when
    // none), "is_archived"; never "id" or "created_at".
    QJsonObject toMap() const;
    // Keeps id, creation time and archived flag.
    Customer copyWith(const Changes &changes) const;

    bool operator==(const Customer &) const = default;
};
