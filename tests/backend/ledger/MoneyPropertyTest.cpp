// A seeded random run of sales invoices and purchase bills (written, paid in part or in full,
// edited and deleted, with amounts of three decimals) after which the books add up to the paisa:
// every balance is the sum of its entries, the receivable the invoices' dues, the liability the
// bills' dues, and cash and bank what was taken in less what was paid out. The seed is printed
// with any failure; ZENTU_MONEY_SEED replays another one.
#include "LedgerClient.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Works out what each account should hold from the document and payment tables alone, then sets
// that against the stored balances. The test draws its steps from one seeded generator, reads the
// documents afresh before each step, and stops stepping once a failure is noted.
class MoneyProperty : public PurchasesFixture {
protected:
    // The business id is bound as $1 in each query, so the SQL passed in has to use $1: PostgreSQL
    // refuses a parameter the statement doesn't have.
    QString text(const QByteArray &sql) const
    {
        return TestBackend::admin()->exec(sql, {w.businessA.toUtf8()}).text(0, 0);
    }
    // What the books say against what the documents say, one line per figure that differs.
    QStringList disagreements() const
    {
        QStringList found;
        const QString ledger = ledgerInconsistency(w.businessA);
        if (!ledger.isEmpty())
            found << ledger;
        // Each expected figure is a complete SELECT of one value, so that it can be put in
        // brackets and used inside another query. The coalesce turns the null sum of no rows into
        // 0.
        const struct {
            const char *name;
            QByteArray account;
            QByteArray expected;
        } figures[] = {
            {"receivable", "receivable", "SELECT coalesce(sum(due_amount), 0) FROM invoices WHERE business_id = $1"},
            {"liability", "liability", "SELECT coalesce(sum(due_amount), 0) FROM purchase_bills WHERE business_id = $1"},
            {"cash", "cash", moneyIn("cash")},
            {"bank", "bank", moneyIn("bank")},
        };
        // The comparison is made in SQL on numeric values, where 100 equals 100.00; the two texts
        // are read only for the message. Anything but a true answer is reported.
        for (const auto &f : figures) {
            const QString booked = text("SELECT balance::text FROM account_balances WHERE business_id = $1 "
                                        "AND account_type = '" + f.account + "'");
            const QString documents = text("SELECT (" + f.expected + ")::text");
            if (text("SELECT (" + f.expected + ") = (SELECT balance FROM account_balances WHERE business_id = $1 "
                     "AND account_type = '" + f.account + "')") != "t")
                found << QStringLiteral("%1: booked %2, documents %3").arg(f.name, booked, documents);
        }
        // Nothing is stored beyond the paisa.
        const QString fine = text(
            "SELECT count(*) FROM (SELECT grand_total AS a FROM invoices WHERE business_id = $1"
            " UNION ALL SELECT due_amount FROM invoices WHERE business_id = $1"
            " UNION ALL SELECT amount FROM invoice_payments WHERE business_id = $1"
            " UNION ALL SELECT grand_total FROM purchase_bills WHERE business_id = $1"
            " UNION ALL SELECT due_amount FROM purchase_bills WHERE business_id = $1"
            " UNION ALL SELECT amount FROM purchase_bill_payments WHERE business_id = $1) x WHERE a <> round(a, 2)");
        // UNION ALL keeps equal amounts apart, so this counts stored figures, not distinct values.
        // 33.335 would be counted, since it differs from round(a, 2) = 33.34.
        if (fine != "0")
            found << QStringLiteral("%1 amounts beyond the paisa").arg(fine);
        return found;
    }
    // Money into an account: cash or bank sales and payments received, less cash or bank bills and
    // payments made.
    static QByteArray moneyIn(const QByteArray &account)
    {
        // A credit document matches neither mode, so it counts only through its payments: a credit
        // invoice of 100 with 40 received in the bank adds 40 to the bank and leaves 60 to the
        // receivable. A cash or bank document counts by its grand total, so a payment row for it
        // as well would count the money twice.
        const QByteArray mode = "'" + account + "'";
        return "SELECT (SELECT coalesce(sum(grand_total), 0) FROM invoices WHERE business_id = $1 AND payment_mode = " + mode
               + ") + (SELECT coalesce(sum(amount), 0) FROM invoice_payments WHERE business_id = $1 AND payment_mode = " + mode
               + ") - (SELECT coalesce(sum(grand_total), 0) FROM purchase_bills WHERE business_id = $1 AND payment_mode = " + mode
               + ") - (SELECT coalesce(sum(amount), 0) FROM purchase_bill_payments WHERE business_id = $1 AND payment_mode = "
               + mode + ")";
    }
    // Ids of the business's documents, with their payment mode and what is due.
    struct Document {
        // A copy taken when the tables were read, good for one step. The doubles serve to choose
        // amounts to send; the books themselves are compared in SQL.
        qint64 id;
        QString mode;
        double due, paid;
    };
    // The order by id matters for replay: a step picks a document by its position in this list, so
    // a seed leads to the same choices only if the order is the same.
    QList<Document> documents(const char *table) const
    {
        const PgResult rows = TestBackend::admin()->exec(
            "SELECT id, payment_mode, due_amount, paid_amount FROM public." + QByteArray(table)
                + " WHERE business_id = $1 ORDER BY id",
            {w.businessA.toUtf8()});
        QList<Document> found;
        for (int i = 0; i < rows.rows(); ++i)
            found << Document{rows.text(i, 0).toLongLong(), rows.text(i, 1), rows.text(i, 2).toDouble(),
                              rows.text(i, 3).toDouble()};
        return found;
    }
};

TEST_F(MoneyProperty, RandomPaymentsEditsAndDeletesKeepTheBooksToThePaisa)
{
    // The variable is read as an int, so a seed that isn't a number, or is above 2147483647,
    // becomes 0. A replay also depends on the order of draws: one more call to random anywhere
    // shifts the choices after it.
    const quint32 seed = qEnvironmentVariableIsSet("ZENTU_MONEY_SEED") ? qEnvironmentVariableIntValue("ZENTU_MONEY_SEED")
                                                                         : 20261215u;
    SCOPED_TRACE(QStringLiteral("seed %1 (ZENTU_MONEY_SEED=%1 replays it)").arg(seed).toStdString());
    QRandomGenerator random(seed);
    const LedgerClient c(w.ownerA, w.businessA);

    // Three decimals, as a careless client sends them.
    auto amount = [&](int lowPaise, int highPaise) { return random.bounded(lowPaise * 10, highPaise * 10 + 1) / 1000.0; };
    // The list must not be empty. Naming a value twice doubles its chance, as with "credit" below.
    auto pick = [&](const QStringList &from) { return from[random.bounded(int(from.size()))]; };
    // Prices of three decimals; each line's total, as the editor sends it, from the price to the
    // paisa.
    auto invoiceLines = [&] {
        QJsonArray lines;
        // The upper bound is exclusive, so this gives one to three lines.
        for (int n = random.bounded(1, 4); n > 0; --n) {
            // Quantities run from 0.5 to 4.0 in halves, which makes the line totals need rounding
            // too.
            const double quantity = random.bounded(1, 9) / 2.0;
            // amount() takes its limits in paise and draws in tenths of a paisa, so 100 to 50000
            // means 1.000 to 500.000.
            const double price = amount(100, 50000);
            const double rate = random.bounded(3) == 0 ? 0 : pick({"5", "12", "18", "28"}).toDouble();
            QJsonObject line = rate > 0 ? gstLine(std::nullopt, quantity, price, rate, random.bounded(2) == 0)
                                        : invoiceLine(std::nullopt, quantity, price);
            // The price is rounded before it is multiplied. With 10.005, quantity 1.5 and 18%,
            // 10.01 gives 17.7177, or 17.72; the raw price would give 17.70885, or 17.71. insert
            // replaces a line_total already on the line.
            line.insert("line_total", toPaisa(toPaisa(price) * quantity * (1 + rate / 100)));
            lines.append(line);
        }
        return lines;
    };
    // Bills alike: a price of three decimals, the line's figures from the price to the paisa.
    auto billLines = [&] {
        QJsonArray lines;
        for (int n = random.bounded(1, 4); n > 0; --n) {
            const double price = amount(100, 50000);
            // The line's figures are built from the rounded price, while purchase_price_snapshot
            // carries the raw three decimals. The two agree only if the receiving side rounds the
            // price the same way.
            lines.append(purchaseLine(std::nullopt, random.bounded(1, 5), toPaisa(price), 0, true, true,
                                      Split::OtherState, {{"purchase_price_snapshot", price}}));
        }
        return lines;
    };

    // Refusals that the rules call for: more than is due, less than was received, a settled document.
    const QStringList expected{"Amount cannot be greater than due amount", "cannot be less than already",
                               "This invoice is already fully paid", "This purchase bill is already fully paid"};
    // Doubles as the stop signal: the loop below runs only while this is empty.
    QStringList failures;
    // Passes a 200, or a 400 whose message contains one of the allowed texts. They are matched as
    // fragments because the full message may carry a figure, such as the amount due. Any other
    // reply is kept with its step, status and body.
    auto check = [&](const TestReply &reply, const QString &what) {
        if (reply.status == 200)
            return;
        const QString message = errorMessage(reply);
        for (const QString &allowed : expected)
            if (reply.status == 400 && message.contains(allowed))
                return;
        failures << QStringLiteral("%1: %2 %3").arg(what).arg(reply.status).arg(QString::fromUtf8(reply.body));
    };

    for (int step = 0; step < 160 && failures.isEmpty(); ++step) {
        // Read again in each step, since the step before may have added, changed or deleted
        // documents.
        const QList<Document> invoices = documents("invoices");
        const QList<Document> bills = documents("purchase_bills");
        const int action = random.bounded(10);
        // Two draws in ten write an invoice, and so does any draw while there are none. The
        // branches below can therefore pick from invoices without checking for an empty list.
        if (action < 2 || invoices.isEmpty()) {
            const QString mode = pick({"cash", "bank", "credit", "credit"});
            const QJsonArray lines = invoiceLines();
            QJsonObject header = invoiceHeaderFor(lines, {{"payment_mode", mode}, {"customer_state", "Karnataka"},
                                                          {"initial_payment_mode", pick({"cash", "bank"})}});
            // The ceiling is a third, two thirds or the whole of the total, in paise: for 300.00
            // it is 10000, 20000 or 30000. Cut to a whole paisa, it never passes the total, so a
            // refusal for paying too much isn't provoked here.
            if (mode == "credit" && random.bounded(2))
                header.insert("initial_paid_amount",
                              amount(0, int(header.value("grand_total").toDouble() * 100 * random.bounded(1, 4) / 3)));
            check(c.create(header, lines), QStringLiteral("step %1 create invoice").arg(step));
        } else if (action < 4 || bills.isEmpty()) {
            QList<Document> open;
            for (const Document &bill : bills)
                if (bill.due > 0)
                    open << bill;
            // The branch is also entered with a higher draw when there are no bills; it then has
            // to create one, which keeps the later branches from picking out of an empty list.
            if (action < 4 && !open.isEmpty() && random.bounded(2)) {
                const Document bill = open[random.bounded(int(open.size()))];
                // One time in three the exact due is paid, so that bills do get settled. Otherwise
                // the draw runs from 0.010 up to the due; the floor of one paisa keeps it from
                // rounding to nothing, and qMax keeps the range valid.
                const double pay = random.bounded(3) == 0 ? bill.due : amount(1, qMax(1, int(bill.due * 100)));
                check(c.payBill(bill.id, pay, pick({"cash", "bank"})), QStringLiteral("step %1 pay bill").arg(step));
            } else {
                const QJsonArray lines = billLines();
                check(c.createBill(purchaseBill(lines, {{"payment_mode", pick({"cash", "bank", "credit"})}}), lines),
                      QStringLiteral("step %1 create bill").arg(step));
            }
        } else if (action < 7) {
            QList<Document> open;
            for (const Document &invoice : invoices)
                if (invoice.due > 0)
                    open << invoice;
            // Uses up the step and skips the interim check at the foot of the loop as well; the
            // check after the loop still runs.
            if (open.isEmpty())
                continue;
            const Document invoice = open[random.bounded(int(open.size()))];
            const double pay = random.bounded(3) == 0 ? invoice.due : amount(1, qMax(1, int(invoice.due * 100)));
            // Collections come from the owner or the cashier, for the same business.
            const LedgerClient payer(random.bounded(2) ? w.ownerA : w.cashier, w.businessA);
            check(payer.pay(invoice.id, pay, pick({"cash", "bank"})), QStringLiteral("step %1 pay invoice").arg(step));
        } else if (action < 9) {
            if (random.bounded(2)) {
                const Document invoice = invoices[random.bounded(int(invoices.size()))];
                const QJsonArray lines = invoiceLines();
                // The payment mode is kept while the lines are drawn anew. The new total may fall
                // below what was already received, which is one of the refusals check() accepts.
                check(c.update(invoice.id, invoiceHeaderFor(lines, {{"payment_mode", invoice.mode},
                                                                    {"customer_state", pick({"Karnataka", "Kerala"})}}),
                               lines),
                      QStringLiteral("step %1 edit invoice").arg(step));
            } else {
                const Document bill = bills[random.bounded(int(bills.size()))];
                const QJsonArray lines = billLines();
                check(c.updateBill(bill.id, purchaseBill(lines, {{"payment_mode", bill.mode}}), lines),
                      QStringLiteral("step %1 edit bill").arg(step));
            }
        } else {
            // No allowed refusal is meant for deleting, so a document with payments on it has to
            // go too, and the balances must still agree afterwards.
            if (random.bounded(2))
                check(c.remove(invoices[random.bounded(int(invoices.size()))].id),
                      QStringLiteral("step %1 delete invoice").arg(step));
            else
                check(c.deleteBill(bills[random.bounded(int(bills.size()))].id),
                      QStringLiteral("step %1 delete bill").arg(step));
        }
        // Runs after steps 39, 79, 119 and 159, which narrows down where the books went wrong.
        // Replacing "^" puts the step in front of each line found; an empty list adds nothing.
        if (step % 40 == 39)
            failures << disagreements().replaceInStrings(QRegularExpression("^"), QStringLiteral("after step %1: ").arg(step));
    }
    // Also reached when a step failed and ended the loop, so the report shows how the books stood
    // then.
    failures << disagreements();
    EXPECT_EQ(failures.join("\n").toStdString(), "");
    // The run did what it is for.
    EXPECT_GT(BusinessWorld::count("SELECT count(*) FROM invoice_payments WHERE business_id = $1", {w.businessA.toUtf8()}),
              10);
    // Guards against a run that passes because hardly any payment was made. The count is of rows
    // present at the end, so a change to the odds or the number of steps can upset it.
    EXPECT_GT(BusinessWorld::count("SELECT count(*) FROM purchase_bill_payments WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              3);
}

} // namespace
