// What a client sends is read strictly: a value of the wrong kind, out of range or not a number
// is refused with a message that names it, and nothing is written.
#include "InvoicesFixture.h"

#include <QJsonArray>

namespace {

using InvoiceInput = InvoicesFixture<>;

// Calls `create_invoice` by name with raw JSON, so that values of the wrong kind can be sent as
// they are. The cases run one after another against the same books, which must be unchanged at the
// end.
TEST_F(InvoiceInput, MalformedInvoicesAreRefusedByName)
{
    // The stock of 50 is well above the 2 that the cases sell, so a shortage cannot be the reason
    // for a refusal.
    const qint64 item = owner->addItem("Pen", 50, 5);
    // Correct for a header of 20 (2 x 10). The cases that use it have their fault in the header,
    // or in a header total of 21 that does not fit it.
    const QJsonArray oneLine{invoiceLine(item, 2, 10)};
    // One line more than the limit of 1000. The header of that case says 1001, the true sum, so
    // that the number of lines is the only thing wrong.
    QJsonArray tooMany;
    for (int i = 0; i < 1001; ++i)
        tooMany.append(invoiceLine(std::nullopt, 1, 1));

    // Both parts are `QJsonValue` because some cases send a list where an object belongs, or an
    // object where a list belongs.
    struct Case {
        const char *name;
        QJsonValue invoice;
        QJsonValue lines;
        QString message;
    };
    // Values are not converted to fit: the text "2" is refused as a quantity though it reads as a
    // number, and so is an item id sent as text. Some cases sit just past a limit, such as 501
    // characters for a name of at most 500. 2025-02-30 has the right form but is no day of the
    // calendar, so checking the form alone would let it through.
    const QList<Case> cases{
        {"no lines", invoiceHeader(0), QJsonArray(), "Please add at least one item"},
        {"lines not a list", invoiceHeader(20), QJsonObject(), "Please add at least one item"},
        {"a line not an object", invoiceHeader(20), QJsonArray{1}, "Every invoice line must be a JSON object"},
        {"too many lines", invoiceHeader(1001), tooMany, "An invoice has at most 1000 lines"},
        {"header not an object", QJsonArray(), oneLine, "Invoice details must be one JSON object"},
        {"item id as text", invoiceHeader(20), QJsonArray{invoiceLine(item, 2, 10, {{"item_id", QString::number(item)}})},
         "\"item_id\" must be a whole number"},
        {"item id with a fraction", invoiceHeader(20), QJsonArray{invoiceLine(item, 2, 10, {{"item_id", item + 0.5}})},
         "\"item_id\" must be a whole number"},
        {"quantity zero", invoiceHeader(0), QJsonArray{invoiceLine(item, 0, 10)}, "Quantity must be greater than zero"},
        {"quantity negative", invoiceHeader(20), QJsonArray{invoiceLine(item, -2, 10)}, "\"quantity\" cannot be negative"},
        {"quantity as text", invoiceHeader(20), QJsonArray{invoiceLine(item, 2, 10, {{"quantity", "2"}})},
         "\"quantity\" must be a number"},
        {"price out of range", invoiceHeader(10), QJsonArray{invoiceLine(std::nullopt, 1, 2e13)},
         "\"sell_price_snapshot\" is too large"},
        {"a grand total the lines do not add up to", invoiceHeader(21), oneLine,
         "The grand total does not match the lines of the invoice (they add up to Rs. 20.00)"},
        {"unknown payment mode", invoiceHeader(20, {{"payment_mode", "upi"}}), oneLine,
         "Payment mode must be cash, bank or credit"},
        {"unknown invoice type", invoiceHeader(20, {{"invoice_type", "proforma"}}), oneLine,
         "Invoice type must be gst_invoice or non_gst_invoice"},
        {"due date in another form", invoiceHeader(20, {{"due_date", "15/01/2025"}}), oneLine,
         "Due date must be a date written as yyyy-MM-dd"},
        {"due date that does not exist", invoiceHeader(20, {{"due_date", "2025-02-30"}}), oneLine,
         "Due date must be a date written as yyyy-MM-dd"},
        {"a tax rate above 100", invoiceHeader(20), QJsonArray{invoiceLine(item, 2, 10, {{"tax_total_rate_snapshot", 150}})},
         "Tax rates are at most 100 percent"},
        {"unknown tax category", invoiceHeader(20), QJsonArray{invoiceLine(item, 2, 10, {{"tax_category_snapshot", "gst'--"}})},
         "Tax category must be gst or vat"},
        {"customer name as an object", invoiceHeader(20, {{"customer_name", QJsonObject{{"a", 1}}}}), oneLine,
         "\"customer_name\" must be a text"},
        {"customer name too long", invoiceHeader(20, {{"customer_name", QString(501, 'x')}}), oneLine,
         "\"customer_name\" is too long (at most 500 characters)"},
        {"customer id negative", invoiceHeader(20, {{"customer_id", -4}}), oneLine, "\"customer_id\" must be a whole number"},
    };
    // Read after the item is added, so that its stock is part of what must stay the same.
    const BusinessBooks before = BusinessBooks::read(w.businessA);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestReply reply = owner->rpc("create_invoice", {{"p_invoice", c.invoice}, {"p_lines", c.lines}});
        EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
        EXPECT_EQ(errorMessage(reply), c.message);
    }
    EXPECT_EQ(BusinessBooks::read(w.businessA), before);
}

TEST_F(InvoiceInput, NoStoredAmountCanBecomeNaNOrInfinite)
{
    // Whatever path writes them (here full rights, past every function), the tables keep amounts
    // finite.
    const qint64 invoiceId = owner->createOk(invoiceHeader(20, {{"payment_mode", "credit"}, {"initial_paid_amount", 5.0}}),
                                             {invoiceLine(std::nullopt, 2, 10)})
                                 .value("invoice_id").toInteger();
    struct Case {
        const char *table;
        const char *column;
    };
    // Each table listed needs a row of this business: an UPDATE that matches no row raises no
    // error and would be reported as "stored". That is why the invoice above is on credit with 5
    // paid at once, which brings a payment and ledger entries along with the invoice and its line.
    const QList<Case> columns{
        {"invoices", "grand_total"},          {"invoices", "paid_amount"},        {"invoices", "due_amount"},
        {"invoices", "subtotal"},             {"invoices", "tax_amount"},         {"invoices", "total_profit"},
        {"invoice_lines", "quantity"},        {"invoice_lines", "line_total"},    {"invoice_lines", "sell_price_snapshot"},
        {"invoice_lines", "profit_amount"},   {"invoice_payments", "amount"},     {"account_ledger_entries", "amount"},
        {"account_ledger_entries", "running_balance"}, {"account_balances", "balance"},
    };
    auto db = TestBackend::admin();
    for (const Case &c : columns) {
        for (const char *value : {"NaN", "Infinity", "-Infinity"}) {
            SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + value);
            // Only `invoices` is narrowed to the one invoice; the other tables are matched by
            // business. `$2::bigint > 0` holds for any invoice id and is there to use the second
            // parameter, so the same two values can be bound to either statement. The table name
            // is wrapped in `QByteArray` to compare its text and not two pointers.
            const QByteArray where = QByteArray(c.table) == "invoices" ? "business_id = $1 AND id = $2::bigint"
                                                                      : "business_id = $1 AND $2::bigint > 0";
            try {
                // Table and column names cannot be bound as parameters, so they are joined into
                // the statement from the fixed list above. No transaction is opened, so a refused
                // UPDATE does not stop the next one on this connection.
                db->exec("UPDATE public." + QByteArray(c.table) + " SET " + c.column + " = '" + value + "' WHERE " + where,
                         {w.businessA.toUtf8(), QByteArray::number(invoiceId)});
                // Reached only when the UPDATE went through. The failure is recorded and the loop
                // goes on, so one run names each column and value that was accepted.
                ADD_FAILURE() << "stored";
            } catch (const PgError &error) {
                // 23514 is PostgreSQL's code for a violated check constraint. Another error, such
                // as a misspelt column, fails the test instead of passing for a refusal.
                EXPECT_EQ(error.sqlState, "23514") << error.message.toStdString();
            }
        }
    }
}

} // namespace
