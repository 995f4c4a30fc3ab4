#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What customers and suppliers share: the columns both tables have, read, written and copied
// the same way. Customer and Supplier add their own columns.
struct PartyRecord {
    std::optional<qint64> id;               // none until stored
    QString name;
    QString phone;                          // as typed
    QString email;
    QString address;
    QString state;                          // one of the 36 states, or whatever was stored
    QString gstNumber;
    QString createdAt;                      // UTC ISO-8601; read only, never sent
    bool isArchived = false;

    bool operator==(const PartyRecord &) const = default;

protected:
    // Fails with TypeError when "id" is not a whole number.
    void readShared(const QJsonObject &row);
    // "name", "phone", "email", "address", "state", "gst_number", "is_archived"; never "id"
    // or "created_at".
    QJsonObject sharedMap() const;
    // Takes the shared members that `changes` sets; id, creation time and archived flag stay.
    template <typename Changes>
    void applyShared(const Changes &changes)
    {
        name = changes.name.value_or(name);
        phone = changes.phone.value_or(phone);
        email = changes.email.value_or(email);
        address = changes.address.value_or(address);
        state = changes.state.value_or(state);
        gstNumber = changes.gstNumber.value_or(gstNumber);
    }
};
