/*
 * Lets the tests act as one user of a business over HTTP and then look at the resulting books in
 * the database. Writes go through rpc() and reads through get(), both with the user's token, while
 * BusinessBooks::read and ledgerInconsistency query the tables through TestBackend::admin(). The
 * free builders make the JSON that create() and update() send, and the caller's own fields are
 * applied last. Methods that return a TestReply leave its status to the caller, so refusals can be
 * tested; rows(), createOk(), addItem() and addBatch() record a test failure unless it is 200.
 */
#include "InvoicesClient.h"

#include "TestBackend.h"

#include <QJsonDocument>
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

// Nothing is sent or looked up here; the token is fetched by each call. A null business id is
// allowed and has a meaning of its own in rpc().
InvoicesClient::InvoicesClient(QString userId, QString businessId)
    : m_user(std::move(userId)), m_business(std::move(businessId))
{
}

// Takes the parameters by value, so adding the business leaves the caller's object alone. The keys
// must match the database function's argument names, because PostgREST passes them by name.
TestReply InvoicesClient::rpc(const QString &function, QJsonObject params) const
{
    // Replaces any p_business_id the caller put in. The null case is spelled out because a
    // QJsonValue made from a null QString is an empty string, not a JSON null.
    params.insert("p_business_id", m_business.isNull() ? QJsonValue() : QJsonValue(m_business));
    TestHttp http(TestBackend::tokenFor(m_user));
    http.header("Content-Type", "application/json");
    return http.request("POST", "/rest/v1/rpc/" + function, QJsonDocument(params).toJson(QJsonDocument::Compact));
}

// Unlike rpc(), this does not add the business: which rows are asked for depends on the filters in
// the path alone, which is sent as it is given.
TestReply InvoicesClient::get(const QString &pathAndQuery) const
{
    TestHttp http(TestBackend::tokenFor(m_user));
    return http.request("GET", "/rest/v1/" + pathAndQuery);
}

// The expectation does not stop the test. An error answer is a JSON object, so the caller then
// gets an empty array and should check the size before indexing.
QJsonArray InvoicesClient::rows(const QString &pathAndQuery) const
{
    const TestReply reply = get(pathAndQuery);
    EXPECT_EQ(reply.status, 200) << pathAndQuery.toStdString() << ": " << reply.body.toStdString();
    return reply.json().array();
}

TestReply InvoicesClient::create(const QJsonObject &invoice, const QJsonArray &lines) const
{
    return rpc("create_invoice", {{"p_invoice", invoice}, {"p_lines", lines}});
}

// After a failure the test goes on with the error's object, in which an "invoice_id" read by
// toInteger() comes out as 0.
QJsonObject InvoicesClient::createOk(const QJsonObject &invoice, const QJsonArray &lines) const
{
    const TestReply reply = create(invoice, lines);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object();
}

TestReply InvoicesClient::update(qint64 invoiceId, const QJsonObject &invoice, const QJsonArray &lines) const
{
    return rpc("update_invoice", {{"p_invoice_id", invoiceId}, {"p_invoice", invoice}, {"p_lines", lines}});
}

TestReply InvoicesClient::remove(qint64 invoiceId) const
{
    return rpc("delete_invoice", {{"p_invoice_id", invoiceId}});
}

// The amount is a JSON value so that tests can send what is no number. No request id is sent; a
// test that needs one calls rpc() itself.
TestReply InvoicesClient::pay(qint64 invoiceId, const QJsonValue &amount, const QString &mode, const QString &note) const
{
    return rpc("pay_invoice", {{"p_invoice_id", invoiceId}, {"p_amount", amount}, {"p_payment_mode", mode},
                               {"p_note", note}});
}

// Gives back the new item's id, or 0 after a recorded failure. The stock given here becomes the
// item's first batch, at this cost.
qint64 InvoicesClient::addItem(const QString &name, double stock, double cost, double price) const
{
    const QJsonObject item{{"name", name}, {"sku", ""}, {"barcode_value", ""}, {"category", ""}, {"hsn_code", ""},
                           {"purchase_price", cost}, {"sell_price", price}, {"stock", stock},
                           {"tax_rate_id", QJsonValue()}, {"unit_of_measure", "Piece"}, {"image_url", QJsonValue()},
                           {"low_stock_alert", 0.0}, {"notes", ""}, {"pricing_mode", "inclusive"}};
    const TestReply reply = rpc("add_item_with_stock", {{"p_item", item}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().object().value("item_id").toInteger();
}

// A positive change in stock opens a new batch at its own cost, behind those already there, so the
// order of calls decides which batch a sale empties first.
void InvoicesClient::addBatch(qint64 itemId, double quantity, double cost) const
{
    const TestReply reply = rpc("adjust_item_stock_secure", {{"p_item_id", itemId}, {"p_quantity_delta", quantity},
                                                             {"p_purchase_price", cost}, {"p_reason", "found"},
                                                             {"p_note", ""}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

// With no fields this is a paid-at-once cash sale without tax. Nothing is recalculated from the
// fields, so a taxed header must give subtotal and tax_amount together, as 740 and 126 for a total
// of 866.
QJsonObject invoiceHeader(double grandTotal, const QJsonObject &fields)
{
    QJsonObject header{{"customer_id", QJsonValue()}, {"customer_name", "Walk-in"}, {"customer_phone", ""},
                       {"customer_address", ""},      {"customer_state", ""},       {"customer_tax_id", ""},
                       {"due_date", QJsonValue()},    {"payment_mode", "cash"},     {"invoice_type", "gst_invoice"},
                       {"subtotal", grandTotal},      {"tax_amount", 0.0},          {"grand_total", grandTotal}};
    // insert() replaces a key that is there and adds one that is not, which is how "request_id" or
    // "initial_paid_amount" gets into the header.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

// Rounds to two decimals, halves away from zero. The first rounding, to six decimals, clears the
// binary error that would push a half down: 1.005 times 100 is just under 100.5 and would give
// 1.00, but here it becomes 1005000, then 100.5, then 101, so 1.01.
double toPaisa(double amount)
{
    return std::round(std::round(amount * 1e6) / 1e4) / 100;
}

// Works out from the lines the totals that a header for them must carry. Each line's total is
// taken to include its tax, whatever its pricing mode says.
QJsonObject invoiceHeaderFor(const QJsonArray &lines, const QJsonObject &fields)
{
    double grand = 0;
    QMap<QString, double> groupTax;   // "gst 18" -> the group's unrounded tax
    for (const QJsonValue &value : lines) {
        const QJsonObject line = value.toObject();
        const double total = toPaisa(line.value("line_total").toDouble());
        grand += total;
        const double rate = line.value("tax_total_rate_snapshot").toDouble();
        const QString category = line.value("tax_category_snapshot").toString();
        // Such a line still counts in the grand total, added above, but brings no tax.
        if (rate <= 0 || category.isEmpty())
            continue;
        // Takes the tax back out of the total: 118 at 18% gives 100.
        const double taxable = total / (1 + rate / 100);
        // The tax comes from the component rates, not from the total rate used to find the taxable
        // part; for a GST line of 18 within one state they are 9 + 9 + 0.
        const double componentRates = category == "vat"
                                          ? line.value("vat_rate_snapshot").toDouble()
                                          : line.value("cgst_rate_snapshot").toDouble()
                                                + line.value("sgst_rate_snapshot").toDouble()
                                                + line.value("igst_rate_snapshot").toDouble();
        // Tax is pooled by category and rate before rounding. Two lines of 1.00 at 18% hold 0.1525
        // each, together 0.3051 and so 0.31, where rounding line by line would give 0.30.
        groupTax[category + " " + QString::number(rate)] += taxable * componentRates / 100;
    }
    double tax = 0;
    for (double groupAmount : groupTax)
        tax += toPaisa(groupAmount);
    // The subtotal is what remains after the rounded tax, so the two add up to the grand total:
    // 2.00 less 0.31 is 1.69.
    QJsonObject header = invoiceHeader(toPaisa(grand), {{"tax_amount", toPaisa(tax)},
                                                        {"subtotal", toPaisa(grand - tax)}});
    for (auto it = fields.begin(); it != fields.end(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

// Without an item id the line sends a null item and takes no stock. The line total is price times
// quantity from the arguments, so a field that changes the quantity or adds tax must bring its own
// "line_total".
QJsonObject invoiceLine(std::optional<qint64> itemId, double quantity, double price, const QJsonObject &fields)
{
    QJsonObject line{{"item_id", itemId ? QJsonValue(*itemId) : QJsonValue()},
                     {"item_name_snapshot", "Line item"},
                     {"sku_snapshot", ""},
                     {"hsn_code_snapshot", ""},
                     {"unit_of_measure_snapshot", "Piece"},
                     {"tax_label_snapshot", "No Tax"},
                     {"tax_category_snapshot", ""},
                     {"tax_total_rate_snapshot", 0.0},
                     {"cgst_rate_snapshot", 0.0},
                     {"sgst_rate_snapshot", 0.0},
                     {"igst_rate_snapshot", 0.0},
                     {"vat_rate_snapshot", 0.0},
                     {"pricing_mode_snapshot", "inclusive"},
                     {"sell_price_snapshot", price},
                     {"quantity", quantity},
                     {"line_total", price * quantity}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        line.insert(it.key(), it.value());
    return line;
}

// The price is before tax and the line total after it: 7 at 100 with 18% is 826. Within one state
// the rate is split evenly into CGST and SGST, 9 and 9; otherwise all 18 goes to IGST.
QJsonObject gstLine(std::optional<qint64> itemId, double quantity, double price, double rate, bool sameState)
{
    return invoiceLine(itemId, quantity, price,
                       {{"tax_label_snapshot", QStringLiteral("GST %1%").arg(rate)},
                        {"tax_category_snapshot", "gst"},
                        {"tax_total_rate_snapshot", rate},
                        {"cgst_rate_snapshot", sameState ? rate / 2 : 0.0},
                        {"sgst_rate_snapshot", sameState ? rate / 2 : 0.0},
                        {"igst_rate_snapshot", sameState ? 0.0 : rate},
                        {"pricing_mode_snapshot", "exclusive"},
                        {"line_total", price * quantity * (rate / 100 + 1)}});
}

// An answer without a "message" gives an empty string, so comparing with the expected text also
// fails when a call wrongly succeeds.
QString errorMessage(const TestReply &reply)
{
    return reply.json().object().value("message").toString();
}

// Takes the snapshot that tests compare before and after a call. It runs several queries one after
// the other without opening a transaction, so the writes under test should have finished first.
BusinessBooks BusinessBooks::read(const QString &businessId)
{
    auto db = TestBackend::admin();
    const QByteArray business = businessId.toUtf8();
    BusinessBooks books;
    // trim_scale drops trailing zeros, so 10.00 and 10 give the same text and amounts compare
    // exactly, with no trip through a double.
    PgResult rows = db->exec("SELECT account_type, trim_scale(balance)::text FROM account_balances WHERE business_id = $1", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.balances.insert(rows.text(i, 0), rows.text(i, 1));
    rows = db->exec("SELECT id, trim_scale(remaining_quantity)::text FROM stock_batches WHERE business_id = $1", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.batches.insert(rows.text(i, 0).toLongLong(), rows.text(i, 1));
    rows = db->exec("SELECT id, trim_scale(stock)::text FROM items WHERE business_id = $1", {business});
    for (int i = 0; i < rows.rows(); ++i)
        books.stock.insert(rows.text(i, 0).toLongLong(), rows.text(i, 1));
    // The counts ride on the business's profile row, so one row brings them and both counters;
    // that row has to exist for the reads below.
    rows = db->exec("SELECT (SELECT count(*) FROM invoices WHERE business_id = $1),"
                    " (SELECT count(*) FROM invoice_lines WHERE business_id = $1),"
                    " (SELECT count(*) FROM invoice_payments WHERE business_id = $1),"
                    " (SELECT count(*) FROM account_ledger_entries WHERE business_id = $1),"
                    " gst_invoice_current_number, non_gst_invoice_current_number"
                    " FROM business_profiles WHERE business_id = $1", {business});
    books.invoices = rows.text(0, 0).toLongLong();
    books.lines = rows.text(0, 1).toLongLong();
    books.payments = rows.text(0, 2).toLongLong();
    books.entries = rows.text(0, 3).toLongLong();
    books.gstCounter = rows.text(0, 4);
    books.nonGstCounter = rows.text(0, 5);
    return books;
}

// GoogleTest uses this to print both snapshots when a comparison fails, which shows the account,
// batch or counter that moved.
std::ostream &operator<<(std::ostream &out, const BusinessBooks &books)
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
    return out << "} invoices=" << books.invoices << " lines=" << books.lines << " payments=" << books.payments
               << " entries=" << books.entries << " counters=" << books.gstCounter.toStdString() << "/"
               << books.nonGstCounter.toStdString();
}

// Returns an empty string when the ledger adds up, otherwise a sentence for each fault, so a
// failed comparison prints what is wrong.
QString ledgerInconsistency(const QString &businessId)
{
    auto db = TestBackend::admin();
    // Two checks in one query. Entries of 100 in and then 40 out must carry running balances of
    // 100 and 60, summed per account in order of id; and each account's balance must equal the sum
    // of its entries, with an account that has none counted as 0.
    const PgResult rows = db->exec(
        "WITH signed AS ("
        "  SELECT account_type, id, running_balance,"
        "         sum(CASE direction WHEN 'in' THEN amount ELSE -amount END) OVER (PARTITION BY account_type ORDER BY id)"
        "           AS cumulative"
        "    FROM account_ledger_entries WHERE business_id = $1)"
        " SELECT 'entry ' || id || ' of ' || account_type || ': running ' || running_balance || ' but sum ' || cumulative"
        "   FROM signed WHERE running_balance <> cumulative"
        " UNION ALL"
        " SELECT 'balance of ' || b.account_type || ' is ' || b.balance || ' but its entries sum to '"
        "        || coalesce(s.total, 0)"
        "   FROM account_balances b"
        "   LEFT JOIN (SELECT account_type, sum(CASE direction WHEN 'in' THEN amount ELSE -amount END) AS total"
        "                FROM account_ledger_entries WHERE business_id = $1 GROUP BY account_type) s"
        "     ON s.account_type = b.account_type"
        "  WHERE b.business_id = $1 AND b.balance <> coalesce(s.total, 0)",
        {businessId.toUtf8()});
    QStringList problems;
    for (int i = 0; i < rows.rows(); ++i)
        problems << rows.text(i, 0);
    return problems.join("; ");
}
