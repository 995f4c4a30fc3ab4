// Who may write and read purchase bills and expenses is decided by the server: a member's keys,
// the business of every row named, and the row policies of the tables, whatever the client
// hides or sends.
#include "PurchasesClient.h"

#include <functional>

namespace {

// Each test starts from the same rows in business A: one credit bill with one line, one payment on
// it and one expense. The tests name them by billId and expenseId, and the counts of 1 they expect
// hold only while SetUp writes exactly these.
class PurchaseAccess : public PurchasesFixture {
protected:
    void SetUp() override
    {
        PurchasesFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one must stop by
        // itself before it uses the owner client.
        if (IsSkipped())
            return;
        item = owner->addItem("Kettle", 0, 0);
        lines = QJsonArray{purchaseLine(item, 2, 400, 18)};
        // The bill comes to 944 (2 × 400 plus 18%), so after the payment of 100 below 844 is still
        // due, enough for the payments of 10 in the tests.
        billId = owner->createBillOk(lines, {{"payment_mode", "credit"}}).value("bill_id").toInteger();
        ASSERT_EQ(owner->payBill(billId, 100.0).status, 200);
        const TestReply expense = owner->createExpense("Rent", 1000.0, "bank", "gst_expense", "tax_exclusive", 18.0, true);
        ASSERT_EQ(expense.status, 200) << expense.body.toStdString();
        expenseId = expense.json().object().value("expense_id").toInteger();
    }
    qint64 item = 0;
    QJsonArray lines;
    qint64 billId = 0;
    qint64 expenseId = 0;
};

TEST_F(PurchaseAccess, EveryFunctionRefusesThoseWithoutTheRight)
{
    // Outsiders get this one message whatever they call; members who lack a right get one that
    // names the right.
    const QString noAccess = "You do not have access to this business";
    using Call = std::function<TestReply(const PurchasesClient &)>;
    // Each call takes the client as its argument, so the same request can be sent as different
    // users and only the caller decides the outcome.
    const Call create = [&](const PurchasesClient &c) { return c.createBill(purchaseBill(lines), lines); };
    // The edit sends the bill's own lines and repeats "credit", because a changed payment mode is
    // refused. It is therefore valid and can succeed for a user with the right.
    const Call update = [&](const PurchasesClient &c) {
        return c.updateBill(billId, purchaseBill(lines, {{"payment_mode", "credit"}}), lines);
    };
    const Call remove = [&](const PurchasesClient &c) { return c.deleteBill(billId); };
    const Call pay = [&](const PurchasesClient &c) { return c.payBill(billId, 10.0); };
    const Call addExpense = [&](const PurchasesClient &c) { return c.createExpense("Rent", 10.0, "cash"); };
    const Call removeExpense = [&](const PurchasesClient &c) { return c.deleteExpense(expenseId); };

    QString email;
    // This user joins with full control and then leaves, so a refusal can only come from the ended
    // membership and not from a missing key.
    const QString leaver = BusinessWorld::newUser(&email);
    BusinessWorld::join(w.ownerA, w.businessA, leaver, email, {"full_control"});
    ASSERT_TRUE(runAs(leaver, "SELECT leave_active_business($1::uuid)", {w.businessA.toUtf8()}).ok);

    const QString expenses = "You do not have permission to manage expenses";
    struct Case {
        const char *who;
        QString user;
        const char *function;
        Call call;
        QString message;
    };
    const QList<Case> cases{
        {"a stranger", w.stranger, "create", create, noAccess},
        {"a stranger", w.stranger, "pay", pay, noAccess},
        {"a stranger", w.stranger, "add expense", addExpense, noAccess},
        {"a member who has left", leaver, "update", update, noAccess},
        {"a member who has left", leaver, "delete expense", removeExpense, noAccess},
        {"another business's owner", w.ownerB, "create", create, noAccess},
        {"another business's owner", w.ownerB, "delete", remove, noAccess},
        {"another business's owner", w.ownerB, "add expense", addExpense, noAccess},
        {"a member who adds items", w.itemAdder, "create", create, "You do not have permission to create purchase bills"},
        {"a member who adds items", w.itemAdder, "update", update, "You do not have permission to edit purchase bills"},
        {"a member who adds items", w.itemAdder, "delete", remove, "You do not have permission to delete purchase bills"},
        {"a member who adds items", w.itemAdder, "pay", pay, "You do not have permission to pay suppliers"},
        {"a cashier", w.cashier, "pay", pay, "You do not have permission to pay suppliers"},
        {"a member who bills", biller, "add expense", addExpense, expenses},
        {"a member who bills", biller, "delete expense", removeExpense, expenses},
        {"a cashier", w.cashier, "add expense", addExpense, expenses},
    };
    // Read after the leaver has joined and left and before the first refused call, so a difference
    // later on can only come from the calls in the table.
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.who) + " calling " + c.function);
        const TestReply reply = c.call(as(c.user));
        // The status alone would not tell which check refused the call, so the message is compared
        // too.
        EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    // Catches a function that answers 403 but has already written something.
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);

    // Without a business the functions say so (the retry without "p_business_id" lands here).
    EXPECT_EQ(errorMessage(PurchasesClient(w.ownerA, QString()).payBill(billId, 10.0)), "No active business selected");
    EXPECT_EQ(errorMessage(PurchasesClient(w.ownerA, QString()).createExpense("Rent", 1.0, "cash")),
              "No active business selected");

    // Those who hold the right get through.
    EXPECT_EQ(pay(as(biller)).status, 200);
    // The calls in this block really write, so they stand after the comparison of the books. The
    // edit leaves the total at 944, well above the 110 paid by now.
    EXPECT_EQ(update(as(biller)).status, 200);
    EXPECT_EQ(create(as(w.fullControl)).status, 200);
    EXPECT_EQ(addExpense(as(w.fullControl)).status, 200);
    // This deletes the expense made in SetUp, so nothing after it can use expenseId.
    EXPECT_EQ(removeExpense(as(w.fullControl)).status, 200);
}

// The caller owns business B and names B as the business, so the rights check lets the calls
// through. What must stop them is the lookup of each id within that business.
TEST_F(PurchaseAccess, RowsOfAnotherBusinessAreNeverReachedThroughOnesOwn)
{
    const PurchasesClient other(w.ownerB, w.businessB);
    // The statement returns the id of the new row, and count() hands that single number back.
    const qint64 supplierA = BusinessWorld::count(
        "INSERT INTO suppliers (business_id, name) VALUES ($1, 'Asha Traders') RETURNING id", {w.businessA.toUtf8()});
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    // The line names no item, so the lookup of items cannot refuse the bill before its supplier is
    // looked at.
    const QJsonArray untaxed{purchaseLine(std::nullopt, 1, 5)};

    struct Case {
        const char *name;
        TestReply reply;
        QString message;
    };
    // The requests are sent while this list is built, not in the loop below, so the books have to
    // be read before it.
    const QList<Case> cases{
        {"update", other.updateBill(billId, purchaseBill(lines, {{"payment_mode", "credit"}}), lines),
         "Purchase bill not found"},
        {"delete", other.deleteBill(billId), "Purchase bill not found"},
        {"pay", other.payBill(billId, 1.0), "Purchase bill not found"},
        {"delete an expense", other.deleteExpense(expenseId), "Expense not found"},
        {"buy into another business's item", other.createBill(purchaseBill(lines), lines), "Item not found"},
        {"buy from another business's supplier",
         other.createBill(purchaseBill(untaxed, {{"supplier_id", supplierA}}), untaxed),
         "Supplier not found in this business"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.reply.status, 400) << c.reply.body.toStdString();
        // A status of 500 or more would mean that the server failed on the request instead of
        // refusing it.
        EXPECT_LT(c.reply.status, 500) << c.reply.body.toStdString();
        EXPECT_EQ(errorMessage(c.reply), c.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
    // Two of the refused calls were new bills for business B itself, so its own books must be free
    // of them as well.
    EXPECT_EQ(PurchaseBooks::read(w.businessB).bills, 0);
}

// Row policies filter a select instead of failing it, so a user without the right sees an empty
// list. With one row per table from SetUp, the expected sizes are 1 or 0.
TEST_F(PurchaseAccess, RowPoliciesShowBillsToBillingAndExpensesToFullControl)
{
    struct Case {
        const char *who;
        QString user;
        bool header;     // purchase bill headers
        bool details;    // their lines and payments
        bool expenses;
    };
    const QList<Case> cases{
        {"the owner", w.ownerA, true, true, true},
        {"a full-control member", w.fullControl, true, true, true},
        {"a member who bills", biller, true, true, false},
        {"a member who adds items", w.itemAdder, false, false, false},
        {"a stranger", w.stranger, false, false, false},
        {"another business's owner", w.ownerB, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const PurchasesClient client = as(c.user);
        // Unfiltered reads, as a client without an active business would send them.
        EXPECT_EQ(client.rows("purchase_bills?select=id").size(), c.header ? 1 : 0);
        EXPECT_EQ(client.rows("purchase_bill_lines?select=id").size(), c.details ? 1 : 0);
        EXPECT_EQ(client.rows("purchase_bill_payments?select=id").size(), c.details ? 1 : 0);
        // Here the member who bills parts from the owner: that user sees the bill, its line and
        // its payment, but no expense.
        EXPECT_EQ(client.rows("expenses?select=id").size(), c.expenses ? 1 : 0);
    }
}

TEST_F(PurchaseAccess, ClientsWriteNoPurchaseOrExpenseRowDirectly)
{
    // The owner may do all of this through the functions, so a refusal here is about the direct
    // way in and not about a missing right.
    TestHttp http(TestBackend::tokenFor(w.ownerA));
    http.header("Content-Type", "application/json").header("Prefer", "return=representation");
    const QByteArray business = w.businessA.toUtf8();
    EXPECT_GE(http.request("POST", "/rest/v1/purchase_bills",
                           R"({"business_id":")" + business + R"(","bill_number":"PB-9999"})").status, 400);
    // An update or delete that finds no visible row still succeeds in PostgREST, with nothing
    // changed. A status of 400 or more therefore shows that the write itself was refused.
    EXPECT_GE(http.request("PATCH", QStringLiteral("/rest/v1/purchase_bills?id=eq.%1").arg(billId),
                           R"({"supplier_phone_snapshot":"1","due_amount":0})").status, 400);
    EXPECT_GE(http.request("DELETE", QStringLiteral("/rest/v1/purchase_bill_payments?purchase_bill_id=eq.%1").arg(billId))
                  .status, 400);
    EXPECT_GE(http.request("POST", "/rest/v1/expenses",
                           R"({"business_id":")" + business + R"(","category":"Rent","amount":1,"total_paid":1,)"
                           R"("source_account":"cash"})").status, 400);
    EXPECT_GE(http.request("DELETE", QStringLiteral("/rest/v1/expenses?id=eq.%1").arg(expenseId)).status, 400);
    // The counts are those SetUp left, so a row added or deleted by one of the requests would
    // show.
    const PurchaseBooks books = PurchaseBooks::read(w.businessA);
    EXPECT_EQ(books.bills, 1);
    EXPECT_EQ(books.payments, 1);
    EXPECT_EQ(books.expenses, 1);
}

} // namespace
