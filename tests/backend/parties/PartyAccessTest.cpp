// Who may read and write parties, and what a written row always holds.
#include "PartiesFixture.h"

#include <gtest/gtest.h>

namespace {

class PartiesAccess : public PartiesFixture<> {};

// Each table gets one row from the owner, and the other users are then tried on that same row. The
// order matters: the manager's PATCH archives it only after the checks that it stayed untouched.
TEST_F(PartiesAccess, MembersReadTheDirectoryAndOnlyFullControlWritesIt)
{
    for (const char *table : {"customers", "suppliers"}) {
        const qint64 id = owner->addOk(table, {{"name", "Shared"}});
        const QString byId = QStringLiteral("%1?id=eq.%2").arg(table).arg(id);

        // Every member reads it (document editors pick from it); outsiders see nothing.
        EXPECT_EQ(PartiesClient(w.cashier, w.businessA).rest("GET", byId).json().array().size(), 1) << table;
        // Outsiders name business A and the exact row id, so an empty list comes from their lack
        // of access and not from a filter that misses.
        for (const QString &outsider : {w.ownerB, w.stranger})
            EXPECT_EQ(PartiesClient(outsider, w.businessA).rest("GET", byId).json().array().size(), 0) << table;

        // A member without "full_control" neither adds, changes nor deletes.
        PartiesClient adder(w.itemAdder, w.businessA);
        EXPECT_EQ(adder.add(table, {{"name", "Sneaky"}}).status, 403) << table;
        // An update that may touch no row is not an error but an empty list of changed rows, so
        // the list is checked here and not the status.
        EXPECT_TRUE(adder.rest("PATCH", byId, QJsonObject{{"name", "Renamed"}}).json().array().isEmpty()) << table;
        adder.remove(table, id);
        // One count settles both attempts: a rename would break the name condition and a delete
        // would remove the row, and either would give 0.
        EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM public." + QByteArray(table) + " WHERE id = $1 AND name = 'Shared'",
                                       {QByteArray::number(id)}),
                  1)
            << table;
        // Nor may anyone write into another business.
        EXPECT_EQ(PartiesClient(w.ownerB, w.businessA).add(table, {{"name", "Intruder"}}).status, 403) << table;

        // A full-control member keeps the directory.
        PartiesClient manager(w.fullControl, w.businessA);
        const TestReply added = manager.add(table, {{"name", "By manager"}});
        ASSERT_EQ(added.status, 201) << added.body.toStdString();
        // The manager made the row, yet "user_id" must hold the owner of the business, not the
        // member who sent the request.
        EXPECT_EQ(added.json().array().first().toObject().value("user_id").toString(), w.ownerA) << table;
        EXPECT_EQ(manager.rest("PATCH", byId, QJsonObject{{"is_archived", true}}).json().array().size(), 1) << table;
    }
}

// First a row with padding and explicit nulls is accepted and normalised, then unusable values are
// refused with their exact words.
TEST_F(PartiesAccess, RowsAreSoundWhateverTheClientSends)
{
    // The nulls are sent on purpose, which differs from leaving the fields out. Phone and e-mail
    // must come back as empty text, while a null credit period stays null, meaning none is set.
    const TestReply added = owner->add("customers", {{"name", "  Meera  "}, {"phone", QJsonValue()},
                                                     {"email", QJsonValue()}, {"credit_due_days", QJsonValue()}});
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    const QJsonObject row = added.json().array().first().toObject();
    EXPECT_EQ(row.value("name").toString(), "Meera");
    // Compared as a JSON value because toString() also turns null into an empty string and would
    // hide the difference.
    EXPECT_EQ(row.value("phone"), QJsonValue(""));
    EXPECT_EQ(row.value("email"), QJsonValue(""));
    EXPECT_TRUE(row.value("credit_due_days").isNull());
    EXPECT_FALSE(row.value("is_archived").toBool());
    // Qt reports every JSON number as a double, whole ones included, so this checks that the id is
    // a number and not text.
    EXPECT_TRUE(row.value("id").isDouble());

    const struct {
        const char *table;
        QJsonObject row;
        // A name of spaces counts as missing, just like an empty one. For the credit days, 0 is
        // the nearest refused value and -3 stands for the negatives.
        QString message;
    } refused[] = {{"customers", {{"name", "   "}}, "Customer name is required"},
                   {"suppliers", {{"name", ""}}, "Supplier name is required"},
                   {"customers", {{"name", "Zero"}, {"credit_due_days", 0}}, "Credit due days must be greater than 0"},
                   {"customers", {{"name", "Minus"}, {"credit_due_days", -3}}, "Credit due days must be greater than 0"}};
    for (const auto &c : refused) {
        const TestReply reply = owner->add(c.table, c.row);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    // The id and creation time are the database's own.
    EXPECT_EQ(owner->add("suppliers", {{"name", "Forged"}, {"id", 5}}).status, 403);
}

TEST_F(PartiesAccess, BothTablesArePublishedForLiveLists)
{
    // The boolean is cast to int so that count() can read it; 1 means the table is published.
    for (const char *table : {"customers", "suppliers"})
        EXPECT_EQ(BusinessWorld::count("SELECT realtime.is_published($1::regclass)::int", {QByteArray("public.") + table}), 1)
            << table;
}

} // namespace
