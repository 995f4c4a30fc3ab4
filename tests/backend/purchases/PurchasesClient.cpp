/*
 * Builds purchase lines and bills with their tax worked out, sends them to the backend's purchase
 * and expense functions, and reads a business's stock and money back as one comparable value.
 * purchaseLine computes a line's amounts, purchaseBill adds them up into the header, and
 * createBillOk sends that header with the same lines and expects success. The other client methods
 * pass their arguments on under the backend's parameter names and return the reply unjudged, so a
 * test can check refusals as well. PurchaseBooks::read goes past those functions and queries the
 * tables directly, and operator<< writes the result out for failure messages.
 */
#include "PurchasesClient.h"

QJsonObject purchaseLine(std::optional<qint64> itemId, double quantity, double price, double rate, bool exclusive,
                         bool claim, Split split, const QJsonObject &fields)
{
    // Worked example for 10 at 100 with 18%: exclusive gives net 1000 and gross 1180, inclusive
    // gives gross 1000 and net 1000 / 1.18, about 847.46. Nothing is rounded here, so the backend
    // receives the full double. At rate 0 both amounts stay at price times quantity.
    const double base = price * quantity;
    double net = base, gross = base;
    if (rate > 0) {
        net = exclusive ? base : base / (1 + rate / 100);
        gross = exclusive ? base * (1 + rate / 100) : base;
    }
    // Taking the tax as the difference keeps net plus tax equal to gross in both pricing modes,
    // apart from floating-point error.
    const double tax = gross - net;
    const bool same = split == Split::SameState;
    // A line without an item sends item_id as JSON null, with the key still present. An 18% rate
    // is split into 9 and 9 for the same state, or goes whole into igst for another state. The tax
    // lands in exactly one of the credit and blocked amounts, depending on `claim`; an untaxed
    // line has 0 in both.
    QJsonObject line{{"item_id", itemId ? QJsonValue(*itemId) : QJsonValue()},
                     {"item_name_snapshot", "Line item"},
                     {"sku_snapshot", ""},
                     {"hsn_code_snapshot", ""},
                     {"unit_of_measure_snapshot", "Piece"},
                     {"tax_label_snapshot", rate > 0 ? QStringLiteral("GST %1%").arg(rate) : QStringLiteral("No Tax")},
                     {"tax_category_snapshot", rate > 0 ? "gst" : ""},
                     {"tax_total_rate_snapshot", rate},
                     {"cgst_rate_snapshot", rate > 0 && same ? rate / 2 : 0.0},
                     {"sgst_rate_snapshot", rate > 0 && same ? rate / 2 : 0.0},
                     {"igst_rate_snapshot", rate > 0 && !same ? rate : 0.0},
                     {"vat_rate_snapshot", 0.0},
                     {"pricing_mode_snapshot", exclusive ? "exclusive" : "inclusive"},
                     {"purchase_price_snapshot", price},
                     {"quantity", quantity},
                     {"tax_amount", tax},
                     {"net_line_total", net},
                     {"gross_line_total", gross},
                     {"input_tax_credit_amount", rate > 0 && claim ? tax : 0.0},
                     {"blocked_tax_amount", rate > 0 && !claim ? tax : 0.0},
                     {"line_total", gross}};
    // insert replaces a key that is already there, so this must come after the computed values.
    // The amounts are not worked out again: overriding `quantity` alone gives a line whose totals
    // no longer fit it, which is how a test can send wrong figures.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        line.insert(it.key(), it.value());
    return line;
}

QJsonObject purchaseBill(const QJsonArray &lines, const QJsonObject &fields)
{
    // The totals come from the lines' own fields and not from price and rate, so an amount
    // overridden in a line carries through to the header. A key that is absent or not a number
    // adds 0, and no lines at all give a bill of zeros.
    double net = 0, tax = 0, gross = 0, credit = 0, blocked = 0;
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        net += line.value("net_line_total").toDouble();
        tax += line.value("tax_amount").toDouble();
        gross += line.value("gross_line_total").toDouble();
        credit += line.value("input_tax_credit_amount").toDouble();
        blocked += line.value("blocked_tax_amount").toDouble();
    }
    QJsonObject bill{{"supplier_id", QJsonValue()},
                     {"supplier_name_snapshot", "Kumar Traders"},
                     {"supplier_phone_snapshot", ""},
                     {"supplier_address_snapshot", ""},
                     {"supplier_state_snapshot", "Kerala"},
                     {"supplier_tax_id_snapshot", ""},
                     {"purchase_bill_type", "gst_purchase"},
                     {"payment_mode", "cash"},
                     {"notes", ""},
                     {"subtotal", net},
                     {"tax_amount", tax},
                     {"input_tax_credit_amount", credit},
                     {"blocked_tax_amount", blocked},
                     {"grand_total", gross}};
    // Applied last, so a test can replace a total too and send a header that disagrees with its
    // lines.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        bill.insert(it.key(), it.value());
    return bill;
}

TestReply PurchasesClient::createBill(const QJsonObject &bill, const QJsonArray &lines) const
{
    return rpc("create_purchase_bill", {{"p_bill", bill}, {"p_lines", lines}});
}

// The status is checked with EXPECT because gtest's ASSERT macros need a function that returns
// void. A failure is therefore recorded but the caller runs on, and looking up bill_id in an
// answer without it gives 0.
QJsonObject PurchasesClient::createBillOk(const QJsonArray &lines, const QJsonObject &fields) const
{
    const TestReply reply = createBill(purchaseBill(lines, fields), lines);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object();
}

TestReply PurchasesClient::updateBill(qint64 billId, const QJsonObject &bill, const QJsonArray &lines) const
{
    return rpc("update_purchase_bill", {{"p_bill_id", billId}, {"p_bill", bill}, {"p_lines", lines}});
}

TestReply PurchasesClient::deleteBill(qint64 billId) const
{
    return rpc("delete_purchase_bill", {{"p_bill_id", billId}});
}

// The amount is a QJsonValue rather than a double, so null or text can be sent as well as a
// number.
TestReply PurchasesClient::payBill(qint64 billId, const QJsonValue &amount, const QString &mode,
                                   const QString &note) const
{
    return rpc("pay_purchase_bill", {{"p_bill_id", billId}, {"p_amount", amount}, {"p_payment_mode", mode},
                                     {"p_note", note}});
}

TestReply PurchasesClient::createExpense(const QString &category, const QJsonValue &amount, const QString &account,
                                         const QString &type, const QString &amountType, const QJsonValue &rate,
                                         bool claim, const QString &note) const
{
    return rpc("create_expense", {{"p_category", category}, {"p_amount", amount}, {"p_source_account", account},
                                  {"p_note", note}, {"p_expense_type", type}, {"p_amount_type", amountType},
                                  {"p_tax_rate", rate}, {"p_claim_itc", claim}});
}

TestReply PurchasesClient::deleteExpense(qint64 expenseId) const
{
    return rpc("delete_expense", {{"p_expense_id", expenseId}});
}

// The queries run one after another, so take the reading while no other session is writing to the
// business; otherwise its parts may belong to different moments.
PurchaseBooks PurchaseBooks::read(const QString &businessId)
{
    auto db = TestBackend::admin();
    const QByteArray business = businessId.toUtf8();
    PurchaseBooks books;
    // trim_scale drops trailing zeros, so 1180.00 reads "1180" and equal amounts give equal text
    // whatever scale they are stored with. Keeping text also avoids comparing doubles.
    PgResult rows = db->exec("SELECT account_type, trim_scale(balance)::text FROM account_balances WHERE business_id = $1",
                             {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.balances.insert(rows.text(i, 0), rows.text(i, 1));
    // A batch of 10 bought at 100 with 4 gone reads "6/10@100".
    rows = db->exec("SELECT id, trim_scale(remaining_quantity) || '/' || trim_scale(original_quantity) || '@'"
                    " || trim_scale(purchase_price) FROM stock_batches WHERE business_id = $1", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.batches.insert(rows.text(i, 0).toLongLong(), rows.text(i, 1));
    rows = db->exec("SELECT id, trim_scale(stock)::text FROM items WHERE business_id = $1", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.stock.insert(rows.text(i, 0).toLongLong(), rows.text(i, 1));
    // A batch that no invoice line draws on has no row here, so it is missing from the map instead
    // of being "0". Stock taken out by hand shows in the batch's remaining quantity but not in
    // this sum.
    rows = db->exec("SELECT batch_id, trim_scale(sum(quantity))::text FROM invoice_line_batches WHERE business_id = $1"
                    " GROUP BY batch_id", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.taken.insert(rows.text(i, 0).toLongLong(), rows.text(i, 1));
    // Selecting the counts as subqueries yields exactly one row even for a business with no
    // records, which is why row 0 is read without a check.
    rows = db->exec("SELECT (SELECT count(*) FROM purchase_bills WHERE business_id = $1),"
                    " (SELECT count(*) FROM purchase_bill_lines WHERE business_id = $1),"
                    " (SELECT count(*) FROM purchase_bill_payments WHERE business_id = $1),"
                    " (SELECT count(*) FROM expenses WHERE business_id = $1),"
                    " (SELECT count(*) FROM account_ledger_entries WHERE business_id = $1)", {business});
    books.bills = rows.text(0, 0).toLongLong();
    books.lines = rows.text(0, 1).toLongLong();
    books.payments = rows.text(0, 2).toLongLong();
    books.expenses = rows.text(0, 3).toLongLong();
    books.entries = rows.text(0, 4).toLongLong();
    return books;
}

// gtest prints both sides of a failed EXPECT_EQ through this operator. QMap iterates in key order,
// so the two texts list their entries in the same order and can be compared by eye.
std::ostream &operator<<(std::ostream &out, const PurchaseBooks &books)
{
    out << "balances{";
    for (auto it = books.balances.begin(); it != books.balances.end(); ++it)
        out << it.key().toStdString() << "=" << it.value().toStdString() << " ";
    out << "} batches{";
    for (auto it = books.batches.begin(); it != books.batches.end(); ++it)
        out << it.key() << "=" << it.value().toStdString() << " ";
    out << "} stock{";
    for (auto it = books.stock.begin(); it != books.stock.end(); ++it)
        out << it.key() << "=" << it.value().toStdString() << " ";
    out << "} taken{";
    for (auto it = books.taken.begin(); it != books.taken.end(); ++it)
        out << it.key() << "=" << it.value().toStdString() << " ";
    return out << "} bills=" << books.bills << " lines=" << books.lines << " payments=" << books.payments
               << " expenses=" << books.expenses << " entries=" << books.entries;
}
