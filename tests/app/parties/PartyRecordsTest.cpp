// Reading party rows, the columns written back, and copies made by the edit forms.
#include "models/Customer.h"
#include "models/IndianStates.h"
#include "models/Supplier.h"
#include "utils/AppException.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// Each entry gives a row as JSON and either the values it must read as or the fact that reading it
// must throw. Absent and null texts become empty, a numeric phone becomes text, and only a JSON
// true archives a party: neither "true" nor 1 does.
TEST(PartiesRecords, CustomerRowReading)
{
    const struct {
        const char *row;
        bool fails;
        std::optional<qint64> id;
        QString phone, email, gst;
        // A number is cut to whole days, so 12.9 gives 12 and 30.0 gives 30, while a text or a
        // boolean is refused. The id is stricter: 12.5 throws.
        std::optional<int> creditDays;
        bool archived;
    } cases[] = {
        {R"({"id":7,"email":null,"phone":"98"})", false, 7, "98", "", "", std::nullopt, false},
        {R"({"phone":9876543210,"credit_due_days":30.0})", false, std::nullopt, "9876543210", "", "", 30, false},
        {R"({"credit_due_days":12.9,"is_archived":true})", false, std::nullopt, "", "", "", 12, true},
        {R"({"is_archived":"true"})", false, std::nullopt, "", "", "", std::nullopt, false},
        {R"({"is_archived":1,"gst_number":null})", false, std::nullopt, "", "", "", std::nullopt, false},
        {R"({"credit_due_days":"30"})", true, {}, {}, {}, {}, {}, false},
        {R"({"credit_due_days":true})", true, {}, {}, {}, {}, {}, false},
        {R"({"id":"12"})", true, {}, {}, {}, {}, {}, false},
        {R"({"id":12.5})", true, {}, {}, {}, {}, {}, false},
    };
    for (const auto &c : cases) {
        const QJsonObject row = QJsonDocument::fromJson(c.row).object();
        if (c.fails) {
            // A wrong type has to stop the reading with TypeError and must not pass as a missing
            // value.
            EXPECT_THROW(Customer::fromMap(row), TypeError) << c.row;
            continue;
        }
        const Customer customer = Customer::fromMap(row);
        EXPECT_EQ(customer.id, c.id) << c.row;
        EXPECT_EQ(customer.phone, c.phone) << c.row;
        EXPECT_EQ(customer.email, c.email) << c.row;
        EXPECT_EQ(customer.gstNumber, c.gst) << c.row;
        EXPECT_EQ(customer.creditDueDays, c.creditDays) << c.row;
        EXPECT_EQ(customer.isArchived, c.archived) << c.row;
    }
    EXPECT_THROW(Supplier::fromMap(QJsonDocument::fromJson(R"({"id":"3"})").object()), TypeError);
    EXPECT_EQ(Supplier::fromMap(QJsonDocument::fromJson(R"({"notes":null,"state":"Goa"})").object()).state, "Goa");
}

TEST(PartiesRecords, WrittenColumnsNeverCarryIdOrCreationTime)
{
    Customer customer = Customer::fromMap(QJsonDocument::fromJson(
        R"({"id":4,"name":"Asha","created_at":"2026-01-01T00:00:00Z","is_archived":true})").object());
    const QJsonObject written = customer.toMap();
    // QJsonObject::keys() is sorted by name, so the list is alphabetical whatever order toMap()
    // inserts in. The id and creation time were both read from the row and still do not appear.
    EXPECT_EQ(written.keys(), (QStringList{"address", "credit_due_days", "email", "gst_number", "is_archived", "name",
                                           "phone", "state"}));
    // Sent as an explicit null and not left out, which is what lets an edit empty the stored
    // column.
    EXPECT_TRUE(written.value("credit_due_days").isNull());
    EXPECT_EQ(written.value("is_archived"), QJsonValue(true));

    Supplier supplier;
    supplier.id = 9;
    supplier.notes = "Calls after 5";
    EXPECT_EQ(supplier.toMap().keys(),
              (QStringList{"address", "email", "gst_number", "is_archived", "name", "notes", "phone", "state"}));
}

TEST(PartiesRecords, CopiesKeepIdentityAndTellClearedCreditDaysFromUntouched)
{
    Customer stored;
    stored.id = 5;
    stored.name = "Old";
    stored.createdAt = "2026-01-01T00:00:00Z";
    stored.isArchived = true;
    stored.creditDueDays = 15;

    // A field not named in the argument keeps its stored value, so 15 days survive a change of
    // name.
    const Customer untouched = stored.copyWith({.name = QString("New")});
    EXPECT_EQ(untouched.creditDueDays, 15);
    EXPECT_EQ(untouched.name, "New");
    EXPECT_EQ(untouched.id, 5);
    EXPECT_TRUE(untouched.isArchived);
    EXPECT_EQ(untouched.createdAt, stored.createdAt);

    // Passing an empty optional counts as a given value and clears the days, unlike leaving the
    // field out as above.
    const Customer cleared = stored.copyWith({.creditDueDays = std::optional<int>()});
    EXPECT_FALSE(cleared.creditDueDays.has_value());
    EXPECT_EQ(cleared.name, "Old");

    Supplier supplier;
    supplier.id = 2;
    supplier.isArchived = true;
    const Supplier copy = supplier.copyWith({.notes = QString("n")});
    EXPECT_TRUE(copy.isArchived);
    EXPECT_EQ(copy.id, 2);
    EXPECT_EQ(copy.notes, "n");
}

TEST(PartiesRecords, ThirtySixStatesInPickerOrder)
{
    const QStringList &states = IndianStates::all();
    EXPECT_EQ(states.size(), 36);
    EXPECT_EQ(states.first(), "Andhra Pradesh");
    // Index 27 closes the 28 states and index 28 opens the 8 union territories, which makes 36.
    EXPECT_EQ(states.at(27), "West Bengal");
    EXPECT_EQ(states.at(28), "Andaman and Nicobar Islands");
    EXPECT_EQ(states.last(), "Puducherry");
    // A set drops repeats, so a size of 36 shows that no name occurs twice.
    EXPECT_EQ(QSet<QString>(states.begin(), states.end()).size(), 36);
}
