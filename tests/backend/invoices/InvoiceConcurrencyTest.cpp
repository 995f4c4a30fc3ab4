// Invoice functions running at the same time on the same items and invoices wait for each other
// instead of deadlocking or double counting: payments never exceed what is due, and stock, money
// and the ledger agree afterwards.
#include "InvoicesFixture.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QThread>
#include <memory>
#include <vector>

namespace {

class InvoiceConcurrency : public InvoicesFixture<> {
protected:
    template <typename Work>
    static void runTogether(int threads, Work work)
    {
        std::vector<std::unique_ptr<QThread>> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back(QThread::create([&work, t] { work(t); }));
        for (auto &thread : running)
            thread->start();
        for (auto &thread : running)
            thread->wait();
    }
    QString scalar(const QByteArray &sql) const
    {
        auto db = TestBackend::admin();
        return db->exec(sql, {w.businessA.toUtf8()}).text(0, 0);
    }
};

TEST_F(InvoiceConcurrency, PaymentsOfTheSameDueAtOnceTakeItOnlyOnce)
{
    const qint64 invoiceId = owner->createOk(invoiceHeader(500, {{"payment_mode", "credit"}}),
                                             {invoiceLine(std::nullopt, 1, 500)})
                                 .value("invoice_id").toInteger();
    std::vector<TestReply> replies(8);
    runTogether(8, [&](int t) { replies[t] = as(t % 2 ? w.cashier : w.ownerA).pay(invoiceId, 500.0, "cash"); });

    int taken = 0;
    for (const TestReply &reply : replies) {
        if (reply.status == 200)
            ++taken;
        else
            EXPECT_EQ(errorMessage(reply), "Amount cannot be greater than due amount (Rs. 0.00)") << reply.body.toStdString();
    }
    EXPECT_EQ(taken, 1);
    const BusinessBooks books = BusinessBooks::read(w.businessA);
    EXPECT_EQ(books.balances.value("cash"), "500");
    EXPECT_EQ(books.balances.value("receivable"), "0");
    EXPECT_EQ(books.payments, 1);
}

TEST_F(InvoiceConcurrency, MixedWritesOnSharedItemsNeitherDeadlockNorLoseAnything)
{
    QList<qint64> items;
    for (int i = 0; i < 4; ++i) {
        items << owner->addItem(QStringLiteral("Shared %1").arg(i), 200, 10 + i);
        owner->addBatch(items.last(), 200, 20 + i);
    }
    // Each session writes invoices of three items in a random order, pays part, rewrites them
    // with other items and quantities, and deletes every third.
    std::vector<QStringList> failures(8);
    runTogether(8, [&](int t) {
        const InvoicesClient client = as(t % 2 ? invoicer : w.ownerA);
        const InvoicesClient payer = as(t % 2 ? w.cashier : w.ownerA);
        QRandomGenerator random(t + 1);
        auto someLines = [&](int quantity) {
            QList<qint64> chosen = items;
            while (chosen.size() > 3)
                chosen.removeAt(random.bounded(chosen.size()));
            std::shuffle(chosen.begin(), chosen.end(), random);
            QJsonArray lines;
            for (qint64 item : chosen)
                lines.append(gstLine(item, quantity, 100, 18, t % 3 == 0));
            return lines;
        };
        auto check = [&](const TestReply &reply, const char *what) {
            if (reply.status != 200)
                failures[t] << QStringLiteral("%1: %2 %3").arg(what).arg(reply.status).arg(QString::fromUtf8(reply.body));
            return reply.json().object();
        };
        for (int round = 0; round < 6; ++round) {
            const QJsonObject header{{"payment_mode", "credit"}, {"initial_paid_amount", 50.0}};
            const QJsonArray created = someLines(2), edited = someLines(3);
            const qint64 id = check(client.create(invoiceHeaderFor(created, header), created), "create")
                                  .value("invoice_id").toInteger();
            check(payer.pay(id, 100.0, round % 2 ? "bank" : "cash"), "pay");
            check(client.update(id, invoiceHeaderFor(edited, {{"payment_mode", "credit"}}), edited), "update");
            if (round % 3 == 2)
                check(client.remove(id), "delete");
        }
    });
    for (const QStringList &failed : failures)
        EXPECT_TRUE(failed.isEmpty()) << failed.join("\n").toStdString();

    EXPECT_EQ(ledgerInconsistency(w.businessA), "");
    // Stock: each item holds what its open batches hold, and the batches lost exactly what the
    // stored lines sold.
    EXPECT_EQ(scalar("SELECT count(*) FROM items i WHERE i.business_id = $1 AND i.stock <> "
                     "(SELECT coalesce(sum(remaining_quantity), 0) FROM stock_batches b WHERE b.item_id = i.id)"),
              "0");
    EXPECT_EQ(scalar("SELECT (SELECT sum(original_quantity - remaining_quantity) FROM stock_batches WHERE business_id = $1)"
                     " - (SELECT sum(quantity) FROM invoice_lines WHERE business_id = $1)"),
              "0");
    // Money: the receivable is what the invoices still have due, cash and bank what they were paid.
    EXPECT_EQ(scalar("SELECT trim_scale((SELECT balance FROM account_balances WHERE business_id = $1"
                     "                                  AND account_type = 'receivable')"
                     " - (SELECT round(sum(due_amount), 2) FROM invoices WHERE business_id = $1))"),
              "0");
    EXPECT_EQ(scalar("SELECT trim_scale((SELECT sum(balance) FROM account_balances WHERE business_id = $1"
                     "                                  AND account_type IN ('cash', 'bank'))"
                     " - (SELECT round(sum(paid_amount), 2) FROM invoices WHERE business_id = $1))"),
              "0");
}

} // namespace
