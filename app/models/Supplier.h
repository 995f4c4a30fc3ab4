#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Someone the business buys from: one row of "suppliers".
struct Supplier {
    std::optional<qint64> id;               // none until stored
    QString name;
    QString phone;                          // as typed
    QString email;
    QString address;
    QString state;
    QString gstNumber;
    QString notes;
    QString createdAt;                      // UTC ISO-8601; read only, never sent
    bool isArchived = false;

    // The editable columns; a member left unset keeps the copied value.
    struct Changes {
        std::optional<QString> name, phone, email, address, state, gstNumber, notes;
    };

    // Fails with TypeError when "id" is not a whole number.
    static Supplier fromMap(const QJsonObject &row);
    // "name", "phone", "email", "address", "state", "gst_number", "notes", "is_archived".
    QJsonObject toMap() const;
    // Keeps id, creation time and archived flag.
    Supplier copyWith(const Changes &changes) const;

    bool operator==(const Supplier &) const = default;
};
