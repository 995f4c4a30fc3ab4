// Who may write and read invoices is decided by the server: a member's keys, the business of
// every row named, and the row policies of the tables, whatever the client hides or sends.
#include "InvoicesFixture.h"

#include <QJsonArray>
#include <functional>

namespace {

// Gives each test one credit invoice of 800 in business A with 100 already paid. The tests lean on
// those figures: the invoice reads as "partial", and one invoice, one line, one payment and three
// ledger entries can be counted.
class InvoiceAccess : public InvoicesFixture<> {
protected:
    void SetUp() override
    {
        InvoicesFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // setup would go on without a backend.
        if (IsSkipped())
            return;
        item = owner->addItem("Kettle", 10, 500);
        // The credit mode leaves the 800 open, so that there is something for the payments in the
        // tests to be paid against.
        invoiceId = owner->createOk(invoiceHeader(800, {{"payment_mode", "credit"}}), {invoiceLine(item, 1, 800)})
                        .value("invoice_id").toInteger();
        ASSERT_EQ(owner->pay(invoiceId, 100.0).status, 200);
    }
    qint64 item = 0;
    qint64 invoiceId = 0;
};

// Runs the four write functions as users who lack the right and compares the books of business A
// before and after. Two kinds of refusal are told apart by message: someone outside the business
// hears that there is no access, a member hears which permission is lacking. Calls by users who
// hold the right follow, so a function that refuses everybody would fail too.
TEST_F(InvoiceAccess, EveryFunctionRefusesThoseWithoutTheRight)
{
    const QString noAccess = "You do not have access to this business";
    using Call = std::function<TestReply(const InvoicesClient &)>;
    // The calls take the client as a parameter, so the same request is repeated under different
    // users and the user is all that varies.
    const Call create = [&](const InvoicesClient &c) { return c.create(invoiceHeader(800), {invoiceLine(item, 1, 800)}); };
    const Call update = [&](const InvoicesClient &c) {
        return c.update(invoiceId, invoiceHeader(800, {{"payment_mode", "credit"}}), {invoiceLine(item, 1, 800)});
    };
    const Call remove = [&](const InvoicesClient &c) { return c.remove(invoiceId); };
    const Call pay = [&](const InvoicesClient &c) { return c.pay(invoiceId, 10.0); };

    // A member who held every key and has left the business.
    QString email;
    // This user gets full control first, so the later refusals come from the ended membership and
    // not from a key never given. Leaving is asserted, since a user still in the business would be
    // let through.
    const QString leaver = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, leaver, email, {"full_control"});
    ASSERT_TRUE(runAs(leaver, "SELECT leave_active_business($1::uuid)", {w.businessA.toUtf8()}).ok);

    // `call` holds the request without sending it. It runs in the loop below, after the books have
    // been read.
    struct Case {
        const char *who;
        QString user;
        const char *function;
        Call call;
        int status;
        QString message;
    };
    // The cashier is listed for create and delete but not for pay, and the invoice writer for pay
    // alone; what they may do is tried at the end of the test.
    const QList<Case> cases{
        {"a stranger", w.stranger, "create", create, 403, noAccess},
        {"a stranger", w.stranger, "update", update, 403, noAccess},
        {"a stranger", w.stranger, "delete", remove, 403, noAccess},
        {"a stranger", w.stranger, "pay", pay, 403, noAccess},
        {"a member who has left", leaver, "create", create, 403, noAccess},
        {"a member who has left", leaver, "pay", pay, 403, noAccess},
        {"another business's owner", w.ownerB, "create", create, 403, noAccess},
        {"another business's owner", w.ownerB, "update", update, 403, noAccess},
        {"another business's owner", w.ownerB, "delete", remove, 403, noAccess},
        {"another business's owner", w.ownerB, "pay", pay, 403, noAccess},
        {"a member who adds items", w.itemAdder, "create", create, 403, "You do not have permission to create invoices"},
        {"a member who adds items", w.itemAdder, "update", update, 403, "You do not have permission to edit invoices"},
        {"a member who adds items", w.itemAdder, "delete", remove, 403, "You do not have permission to delete invoices"},
        {"a member who adds items", w.itemAdder, "pay", pay, 403, "You do not have permission to receive payments"},
        {"a cashier", w.cashier, "create", create, 403, "You do not have permission to create invoices"},
        {"a cashier", w.cashier, "delete", remove, 403, "You do not have permission to delete invoices"},
        {"a member who writes invoices", invoicer, "pay", pay, 403, "You do not have permission to receive payments"},
    };
    // Read before the first refused call, so a write by any of the seventeen shows up in the
    // comparison after the loop.
    const BusinessBooks before = BusinessBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.who) + " calling " + c.function);
        const TestReply reply = c.call(as(c.user));
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        // The message matters as much as the status: all the cases expect 403, so the status alone
        // would not show which check refused.
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);

    // Without a business the functions say so (the retry without "p_business_id" lands here).
    const TestReply none = InvoicesClient(w.ownerA, QString()).pay(invoiceId, 10.0);
    // The caller owns the business and the invoice exists, so the lack of a business in the
    // request is what gets refused.
    EXPECT_EQ(errorMessage(none), "No active business selected");

    // Those who hold the right get through.
    EXPECT_EQ(as(w.cashier).pay(invoiceId, 10.0).status, 200);
    // These calls change the books and therefore come after the comparison. The two payments of 10
    // bring the paid sum from 100 to 120, well below the 800 due, so neither can fail for paying
    // too much.
    EXPECT_EQ(as(w.fullControl).pay(invoiceId, 10.0).status, 200);
    EXPECT_EQ(update(as(invoicer)).status, 200);
    EXPECT_EQ(create(as(invoicer)).status, 200);
}

// Here the caller has every right in the business named, and the foreign part is a row id inside
// the request. The ids must be looked up within that business, so a row of A is reported as not
// found, just as if it did not exist.
TEST_F(InvoiceAccess, RowsOfAnotherBusinessAreNeverReachedThroughOnesOwn)
{
    // B's owner, acting in B, names A's rows.
    const InvoicesClient other(w.ownerB, w.businessB);
    // The customer is inserted by SQL, and RETURNING makes its id the single number that `count`
    // hands back. It has to exist before the books are read and before the list below uses it.
    const qint64 customerA = BusinessWorld::count(
        "INSERT INTO customers (business_id, name) VALUES ($1, 'Asha') RETURNING id", {w.businessA.toUtf8()});
    // Must stand above the list: unlike in the test before, `reply` holds a finished answer, so
    // the requests are sent while `cases` is being built.
    const BusinessBooks before = BusinessBooks::read(w.businessA);

    struct Case {
        const char *name;
        TestReply reply;
        QString message;
    };
    // Where the item is not the point, the line carries none (`std::nullopt`) and one piece at 1
    // matches the header's total of 1. That leaves the foreign invoice or customer as the thing to
    // refuse.
    const QList<Case> cases{
        {"update", other.update(invoiceId, invoiceHeader(1), {invoiceLine(std::nullopt, 1, 1)}), "Invoice not found"},
        {"delete", other.remove(invoiceId), "Invoice not found"},
        {"pay", other.pay(invoiceId, 1.0), "Invoice not found"},
        {"sell another business's item", other.create(invoiceHeader(800), {invoiceLine(item, 1, 800)}), "Item not found"},
        {"bill another business's customer",
         other.create(invoiceHeader(1, {{"customer_id", customerA}}), {invoiceLine(std::nullopt, 1, 1)}),
         "Customer not found in this business"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Any 4xx will do, but a 5xx would mean the request broke on the server instead of being
        // refused.
        EXPECT_GE(c.reply.status, 400) << c.reply.body.toStdString();
        EXPECT_LT(c.reply.status, 500) << c.reply.body.toStdString();
        EXPECT_EQ(errorMessage(c.reply), c.message);
    }
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);
    // B's own books are checked as well: a create refused for its item or customer must not leave
    // an invoice behind in the caller's business.
    EXPECT_EQ(BusinessBooks::read(w.businessB).invoices, 0);
}

// Row policies filter reads instead of refusing them, so a user without the right gets an empty
// list and the test counts rows. Invoices and the ledger are separate rights: the invoice writer
// and the cashier see the first and not the second.
TEST_F(InvoiceAccess, RowPoliciesShowInvoicesToThoseWhoWorkWithThemAndTheLedgerToFullControl)
{
    struct Case {
        const char *who;
        QString user;
        bool invoices;   // invoices, their lines and payments
        bool ledger;     // ledger entries
    };
    // The last four see nothing for different reasons: two are members whose keys do not cover
    // invoices, two do not belong to the business at all.
    const QList<Case> cases{
        {"the owner", w.ownerA, true, true},
        {"a full-control member", w.fullControl, true, true},
        {"a member who writes invoices", invoicer, true, false},
        {"a cashier who sees all unpaid invoices", w.cashier, true, false},
        {"a member who adds items", w.itemAdder, false, false},
        {"a storefront member", w.commerce, false, false},
        {"a stranger", w.stranger, false, false},
        {"another business's owner", w.ownerB, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const InvoicesClient client = as(c.user);
        // Unfiltered reads, as a client without an active business would send them.
        EXPECT_EQ(client.rows("invoices?select=id").size(), c.invoices ? 1 : 0);
        // Lines and payments are read directly, not through their invoice, so a policy on invoices
        // alone would not be enough to hide them.
        EXPECT_EQ(client.rows("invoice_lines?select=id").size(), c.invoices ? 1 : 0);
        EXPECT_EQ(client.rows("invoice_payments?select=id").size(), c.invoices ? 1 : 0);
        // SetUp's invoice and its payment together leave three entries, so an entry added to
        // either posting changes this number.
        EXPECT_EQ(client.rows("account_ledger_entries?select=id").size(), c.ledger ? 3 : 0);
    }
}

// Goes to the tables directly over REST, past the invoice functions. The owner is used because a
// write refused to the owner is not refused for want of a key.
TEST_F(InvoiceAccess, ClientsWriteNothingButANoteOnALedgerEntry)
{
    TestHttp http(TestBackend::tokenFor(w.ownerA));
    // With `return=representation` a PATCH answers with the rows it changed, which lets the checks
    // below count them.
    http.header("Content-Type", "application/json").header("Prefer", "return=representation");
    const QByteArray business = w.businessA.toUtf8();
    EXPECT_GE(http.request("POST", "/rest/v1/invoices",
                           R"({"business_id":")" + business + R"(","invoice_number":"TAX/99-00/0001"})").status, 400);
    // Would mark the invoice as paid without any payment being recorded.
    EXPECT_GE(http.request("PATCH", QStringLiteral("/rest/v1/invoices?id=eq.%1").arg(invoiceId),
                           R"({"due_amount":0,"payment_status":"paid"})").status, 400);
    EXPECT_GE(http.request("DELETE", QStringLiteral("/rest/v1/invoice_payments?invoice_id=eq.%1").arg(invoiceId)).status,
              400);
    // The same table accepts a change of `note` further down, so the refusal here depends on the
    // column and not on the table.
    EXPECT_GE(http.request("PATCH", "/rest/v1/account_ledger_entries?account_type=eq.receivable",
                           R"({"amount":1})").status, 400);
    // Reads the invoice back to show that the refused PATCH left no trace: 100 of 800 paid is
    // still "partial", not "paid".
    EXPECT_EQ(owner->rows(QStringLiteral("invoices?select=payment_status&id=eq.%1").arg(invoiceId))
                  .first().toObject().value("payment_status").toString(), "partial");

    // The note of an entry is the ledger user's to change; others reach no row.
    const TestReply noted = http.request("PATCH", "/rest/v1/account_ledger_entries?account_type=eq.cash",
                                         R"({"note":"Counted at closing"})");
    EXPECT_EQ(noted.status, 200) << noted.body.toStdString();
    // One row came back, so of the three entries a single one is of type cash and the filter
    // reached no other.
    EXPECT_EQ(noted.json().array().size(), 1);
    TestHttp member(TestBackend::tokenFor(invoicer));
    member.header("Content-Type", "application/json").header("Prefer", "return=representation");
    // The invoice writer can read invoices but not the ledger, so the filter matches no row
    // visible to this user. An update of no rows need not be an error, which is why the size of
    // the answer is checked and not its status.
    const TestReply hidden = member.request("PATCH", "/rest/v1/account_ledger_entries?account_type=eq.cash",
                                            R"({"note":"Mine now"})");
    EXPECT_EQ(hidden.json().array().size(), 0) << hidden.body.toStdString();
}

} // namespace
