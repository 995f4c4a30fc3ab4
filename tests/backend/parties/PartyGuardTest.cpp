// A party that documents still name stays: the database refuses the delete with the words the
// directory shows, whoever sends it. A party without documents goes, archived or not, and a
// business goes with all its parties and documents.
#include "PartiesFixture.h"

#include <gtest/gtest.h>

namespace {

// Compared word for word with the reply. Invoices and quotations share one text, so changing the
// database's wording means changing it here too.
const QString customerRefusal = "This customer cannot be deleted because linked invoice or quotation history exists.";
const QString supplierRefusal = "This supplier cannot be deleted because linked purchase bill history exists.";

class PartiesGuard : public PartiesFixture<> {
protected:
    // Looks the row up by id alone, whatever its business or archived state, so 0 means it has
    // left the table and 1 that it is still there.
    qint64 rows(const QString &table, qint64 id) const
    {
        return BusinessWorld::count("SELECT count(*) FROM public." + table.toUtf8() + " WHERE id = $1",
                                    {QByteArray::number(id)});
    }
};

// Each party gets exactly one document of one kind, so each kind is shown to block the delete by
// itself.
TEST_F(PartiesGuard, DocumentsKeepTheirParty)
{
    const qint64 withInvoice = owner->addOk("customers", {{"name", "Invoiced"}});
    const qint64 withQuotation = owner->addOk("customers", {{"name", "Quoted"}});
    const qint64 billed = owner->addOk("suppliers", {{"name", "Billed"}});
    // Paid in full, with nothing due: a settled invoice holds its customer as firmly as an open
    // one.
    PartyFixtures::invoice(w.businessA, withInvoice, 10, 10, 0);
    PartyFixtures::quotation(w.businessA, withQuotation);
    PartyFixtures::purchaseBill(w.businessA, billed, 10, 0, 10);

    const struct {
        const char *table;
        qint64 id;
        QString message;
    } cases[] = {{"customers", withInvoice, customerRefusal},
                 {"customers", withQuotation, customerRefusal},
                 {"suppliers", billed, supplierRefusal}};
    for (const auto &c : cases) {
        const TestReply reply = owner->remove(c.table, c.id);
        EXPECT_EQ(reply.status, 409) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
        // The refusal must also leave the row in place, which the status and message alone do not
        // show.
        EXPECT_EQ(rows(c.table, c.id), 1) << c.table;
    }

    // Not even with full rights: the reference itself refuses.
    auto db = TestBackend::admin();
    EXPECT_THROW(db->exec("DELETE FROM public.customers WHERE id = $1", {QByteArray::number(withInvoice)}), PgError);
}

TEST_F(PartiesGuard, PartiesWithoutDocumentsAreDeletedArchivedOrNot)
{
    const qint64 customer = owner->addOk("customers", {{"name", "Fresh"}});
    // Archived from the start, so the pair covers an active and an archived party.
    const qint64 supplier = owner->addOk("suppliers", {{"name", "Old"}, {"is_archived", true}});
    // The status is 200 and not 204 because the client asks for the deleted rows back. A delete
    // that matched nothing would not fail either, so the counts below prove the removal.
    EXPECT_EQ(owner->remove("customers", customer).status, 200);
    EXPECT_EQ(owner->remove("suppliers", supplier).status, 200);
    EXPECT_EQ(rows("customers", customer), 0);
    EXPECT_EQ(rows("suppliers", supplier), 0);
}

// The parties exist, but in business B, while the documents are written for business A.
TEST_F(PartiesGuard, DocumentsNameOnlyPartiesOfTheirOwnBusiness)
{
    const qint64 theirs = PartiesClient(w.ownerB, w.businessB).addOk("customers", {{"name", "B only"}});
    const qint64 theirSupplier = PartiesClient(w.ownerB, w.businessB).addOk("suppliers", {{"name", "B supplier"}});
    // The fixtures write with full rights, so what throws here is the database's own rule on the
    // data and not a check of who is asking.
    EXPECT_THROW(PartyFixtures::invoice(w.businessA, theirs, 1, 1, 0), PgError);
    EXPECT_THROW(PartyFixtures::quotation(w.businessA, theirs), PgError);
    EXPECT_THROW(PartyFixtures::purchaseBill(w.businessA, theirSupplier, 1, 1, 0), PgError);
}

// The customer and the supplier both have documents that would refuse a single delete, so this
// shows that removing the whole business is not stopped by that guard.
TEST_F(PartiesGuard, DeletingTheBusinessTakesPartiesAndDocumentsAlong)
{
    const qint64 customer = owner->addOk("customers", {{"name", "Kept by invoice"}});
    const qint64 supplier = owner->addOk("suppliers", {{"name", "Kept by bill"}});
    PartyFixtures::invoice(w.businessA, customer, 10, 0, 10);
    PartyFixtures::quotation(w.businessA, customer);
    PartyFixtures::purchaseBill(w.businessA, supplier, 10, 0, 10);

    const SqlOutcome deleted = runAs(w.ownerA, "SELECT delete_business($1::uuid)::text", {w.businessA.toUtf8()});
    // Stops the test when the call fails, since the counts below would then only repeat the same
    // failure.
    ASSERT_TRUE(deleted.ok) << deleted.message.toStdString();
    EXPECT_EQ(rows("customers", customer), 0);
    EXPECT_EQ(rows("suppliers", supplier), 0);
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM public.invoices WHERE business_id = $1", {w.businessA.toUtf8()}),
              0);
}

} // namespace
