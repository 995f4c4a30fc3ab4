// What a client sends is read strictly: figures that do not add up, a taxed line on a non-GST
// bill, a change of type or payment mode on an edit, or values of the wrong kind are refused
// with a message that names them, and nothing is written.
#include "PurchasesClient.h"

namespace {

using PurchaseInput = PurchasesFixture;

// The cases start from a correct bill of 2 × 10 plus 18%: net 20.00, tax 3.60, total 23.60. Each
// one spoils a single thing, so the message can be tied to it.
TEST_F(PurchaseInput, MalformedBillsAreRefusedByName)
{
    const qint64 item = owner->addItem("Pen", 0, 0);
    const QJsonArray oneLine{purchaseLine(item, 2, 10, 18)};
    const QJsonObject bill = purchaseBill(oneLine);
    // Lays the given fields over a line that is otherwise correct. The bill header keeps the
    // totals of the correct line, so the expected messages also show that a bad line is reported
    // before the totals are compared.
    const auto withLine = [&](const QJsonObject &fields) {
        return QJsonArray{purchaseLine(item, 2, 10, 18, true, true, Split::OtherState, fields)};
    };
    // 1001 lines is one more than allowed. The header is made from the same lines, so its totals
    // give no other reason to refuse.
    QJsonArray tooMany;
    for (int i = 0; i < 1001; ++i)
        tooMany.append(purchaseLine(std::nullopt, 1, 1));
    const QJsonArray taxed{purchaseLine(item, 1, 100, 5)};

    // Bill and lines are plain JSON values here, so a case can send a list where an object
    // belongs, or the other way round.
    struct Case {
        const char *name;
        QJsonValue bill;
        QJsonValue lines;
        QString message;
    };
    // Against the tax of 3.60, a credit of 4.60 is too high, and 3.60 blocked on top of 3.60
    // credit makes 7.20. A net total of 10 is not 2 × 10, and a rate of 12 would give 2.40. The
    // header cases state 24.60 against 23.60 and a credit of 0 against 3.60.
    const QList<Case> cases{
        {"no lines", bill, QJsonArray(), "Please add at least one item"},
        {"lines not a list", bill, QJsonObject(), "Please add at least one item"},
        {"a line not an object", bill, QJsonArray{1}, "Every purchase bill line must be a JSON object"},
        {"too many lines", purchaseBill(tooMany), tooMany, "A purchase bill has at most 1000 lines"},
        {"bill not an object", QJsonArray(), oneLine, "Purchase bill details must be one JSON object"},
        {"no supplier name", purchaseBill(oneLine, {{"supplier_name_snapshot", "   "}}), oneLine,
         "Supplier name is required"},
        {"unknown payment mode", purchaseBill(oneLine, {{"payment_mode", "upi"}}), oneLine,
         "Payment mode must be cash, bank or credit"},
        {"unknown bill type", purchaseBill(oneLine, {{"purchase_bill_type", "import"}}), oneLine,
         "Bill type must be gst_purchase or non_gst_purchase"},
        {"quantity zero", bill, withLine({{"quantity", 0}}), "Quantity must be greater than zero"},
        {"quantity as text", bill, withLine({{"quantity", "2"}}), "\"quantity\" must be a number"},
        {"price out of range", bill, withLine({{"purchase_price_snapshot", 2e13}}),
         "\"purchase_price_snapshot\" is too large"},
        {"a rate above 100", bill, withLine({{"tax_total_rate_snapshot", 150}}), "Tax rates are at most 100 percent"},
        {"credit above the tax", bill, withLine({{"input_tax_credit_amount", 4.6}}),
         "Line 1 (Line item): the amounts do not match its rate, quantity and tax"},
        {"credit and blocked tax both taken", bill, withLine({{"blocked_tax_amount", 3.6}}),
         "Line 1 (Line item): the amounts do not match its rate, quantity and tax"},
        {"a net total that is not the price times the quantity", bill, withLine({{"net_line_total", 10.0}}),
         "Line 1 (Line item): the amounts do not match its rate, quantity and tax"},
        {"a rate that does not give the tax", bill, withLine({{"tax_total_rate_snapshot", 12}}),
         "Line 1 (Line item): the amounts do not match its rate, quantity and tax"},
        {"a taxed line without a category", bill, withLine({{"tax_category_snapshot", ""}}),
         "Line 1 (Line item): a taxed line needs the tax category gst or vat"},
        {"tax on a non-GST bill", purchaseBill(taxed, {{"purchase_bill_type", "non_gst_purchase"}}), taxed,
         "Line 1 (Line item): a non-GST purchase bill carries no tax"},
        {"a grand total the lines do not add up to", purchaseBill(oneLine, {{"grand_total", 24.6}}), oneLine,
         "The grand total does not match the lines of the purchase bill (they add up to Rs. 23.60)"},
        {"a credit total the lines do not add up to", purchaseBill(oneLine, {{"input_tax_credit_amount", 0.0}}),
         oneLine, "The input tax credit does not match the lines of the purchase bill (it is Rs. 3.60)"},
        {"supplier id as text", purchaseBill(oneLine, {{"supplier_id", "7"}}), oneLine,
         "\"supplier_id\" must be a whole number"},
        {"notes too long", purchaseBill(oneLine, {{"notes", QString(2001, 'x')}}), oneLine,
         "\"notes\" is too long (at most 2000 characters)"},
    };
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The function is called by its name with raw values, so that the wrong kinds reach the
        // server as they are.
        const TestReply reply = owner->rpc("create_purchase_bill", {{"p_bill", c.bill}, {"p_lines", c.lines}});
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    // One comparison after the loop covers all the cases, since none of them may leave a row or
    // move a balance.
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

// The bill comes to 708 (600 plus 18%) and 500 of it is paid, so an edit may lower the total, but
// not below 500.
TEST_F(PurchaseInput, AnEditKeepsTypeAndPaymentModeAndNeverGoesBelowWhatWasPaid)
{
    const QJsonArray lines{purchaseLine(std::nullopt, 1, 600, 18)};
    const QJsonObject credit{{"payment_mode", "credit"}};
    const qint64 billId = owner->createBillOk(lines, credit).value("bill_id").toInteger();
    ASSERT_EQ(owner->payBill(billId, 500.0).status, 200);
    const PurchaseBooks before = PurchaseBooks::read(w.businessA);

    // An untaxed line of 708 gives the same total as the original bill, so the changed type is the
    // only reason left to refuse the edit.
    const QJsonArray untaxed{purchaseLine(std::nullopt, 1, 708)};
    // 400 plus 18% is 472, which is less than the 500 already paid.
    const QJsonArray lower{purchaseLine(std::nullopt, 1, 400, 18)};
    struct Case {
        const char *name;
        QJsonObject bill;
        QJsonArray lines;
        QString message;
    };
    // A bill made without a payment mode is a cash bill, which is why the second case passes no
    // extra fields.
    const QList<Case> cases{
        {"to a non-GST bill", purchaseBill(untaxed, {{"payment_mode", "credit"}, {"purchase_bill_type", "non_gst_purchase"}}),
         untaxed, "Bill type cannot be changed while editing an existing purchase bill"},
        {"to cash", purchaseBill(lines), lines, "Payment mode cannot be changed while editing an existing purchase bill."},
        {"below what was paid", purchaseBill(lower, credit), lower,
         "Edited grand total cannot be less than already paid amount (Rs. 500.00)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestReply reply = owner->updateBill(billId, c.bill, c.lines);
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    EXPECT_EQ(PurchaseBooks::read(w.businessA), before);
}

// The updates go straight to the tables on an admin connection, past the functions and their
// reading of the input, so only the check constraints of the tables can refuse the values.
TEST_F(PurchaseInput, NoStoredAmountCanBecomeNaNOrInfinite)
{
    // A check constraint is tested only for rows that are written. Without a bill, a line and an
    // expense in place the updates would match nothing, succeed and be reported as stored.
    owner->createBillOk({purchaseLine(std::nullopt, 1, 10, 18)}, {{"payment_mode", "credit"}});
    ASSERT_EQ(owner->createExpense("Rent", 100.0, "cash").status, 200);
    // Each entry is a table and a column joined by a dot, and is split there when the statement is
    // built.
    const QStringList columns{
        "purchase_bills.grand_total", "purchase_bills.subtotal", "purchase_bills.input_tax_credit_amount",
        "purchase_bills.blocked_tax_amount", "purchase_bills.due_amount",
        "purchase_bill_lines.quantity", "purchase_bill_lines.net_line_total", "purchase_bill_lines.gross_line_total",
        "purchase_bill_lines.input_tax_credit_amount", "purchase_bill_lines.purchase_price_snapshot",
        "expenses.amount", "expenses.total_paid", "expenses.tax_amount", "expenses.base_amount",
    };
    auto db = TestBackend::admin();
    for (const QString &column : columns) {
        // PostgreSQL sorts NaN above all other numbers and Infinity above all finite ones, so a
        // check such as "amount >= 0" would let both in. Only the negative one would fail it.
        for (const char *value : {"NaN", "Infinity", "-Infinity"}) {
            SCOPED_TRACE(column.toStdString() + " = " + value);
            try {
                // Names of tables and columns cannot be bound as parameters, so they are joined
                // into the text, while the business id is bound. Each update runs outside a
                // transaction block, so a refused one does not block the next.
                db->exec("UPDATE public." + column.section('.', 0, 0).toUtf8() + " SET " + column.section('.', 1).toUtf8()
                             + " = '" + value + "' WHERE business_id = $1",
                         {w.businessA.toUtf8()});
                ADD_FAILURE() << "stored";
            } catch (const PgError &error) {
                // 23514 is the SQLSTATE of a violated check constraint. Comparing it keeps another
                // error, such as a misspelt column, from passing as a refusal.
                EXPECT_EQ(error.sqlState, "23514") << error.message.toStdString();
            }
        }
    }
}

} // namespace
