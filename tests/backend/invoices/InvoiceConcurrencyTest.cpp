// Invoice functions running at the same time on the same items and invoices wait for each other
// instead of deadlocking or double counting: payments never exceed what is due, and stock, money
// and the ledger agree afterwards.
#include "InvoicesFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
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
            EXPECT_EQ(errorMessage(reply), "This invoice is already fully paid") << reply.body.toStdString();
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

// New invoices of a business take their stock in a queue of the business's own, held by the
// session: an invoice that fails or is cancelled there must leave it all the same, or every
// later invoice of the business waits behind a connection that has long moved on.
TEST_F(InvoiceConcurrency, AnInvoiceThatFailsOrIsCancelledWhileTakingStockLeavesTheQueue)
{
    const qint64 rice = owner->addItem("Rice", 5, 10);
    const QByteArray claims = QJsonDocument(QJsonObject{{"sub", w.ownerA}, {"role", "authenticated"}})
                                  .toJson(QJsonDocument::Compact);
    // create_invoice as the owner, in a transaction of `db` with `limit` set for it.
    const auto create = [&](PgConnection &db, double quantity, const QByteArray &limit) -> std::string {
        const QJsonArray lines{invoiceLine(rice, quantity, 10)};
        try {
            db.transaction([&] {
                db.exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                        {claims});
                db.exec("SET LOCAL " + limit);
                db.exec("SELECT public.create_invoice($1::jsonb, $2::jsonb, $3::uuid)",
                        {QJsonDocument(invoiceHeader(10 * quantity)).toJson(QJsonDocument::Compact),
                         QJsonDocument(lines).toJson(QJsonDocument::Compact), w.businessA.toUtf8()});
            });
        } catch (const PgError &error) {
            return error.sqlState.toStdString();
        }
        return "ok";
    };
    // Stays open throughout: a lock it kept would outlive its call.
    const auto failing = TestBackend::admin();
    const QByteArray failingPid = failing->exec("SELECT pg_backend_pid()").value(0, 0);
    const auto holder = TestBackend::admin();

    // What another transaction holds while the call runs, so that the call waits there.
    enum class Held { Nothing, Item, Queue };
    struct Case {
        const char *what;
        double quantity;
        Held held;
        const char *limit;
        const char *state;
    };
    const Case cases[] = {
        {"more than the stock", 50, Held::Nothing, "statement_timeout = '10s'", "P0001"},
        {"cancelled while it waits for an item", 1, Held::Item, "statement_timeout = '300ms'", "57014"},
        {"cancelled while it waits its turn in the queue", 1, Held::Queue, "statement_timeout = '300ms'", "57014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.held == Held::Item) {
            holder->exec("BEGIN");
            holder->exec("SELECT 1 FROM public.items WHERE id = $1 FOR UPDATE", {QByteArray::number(rice)});
        } else if (c.held == Held::Queue) {
            holder->exec("SELECT pg_advisory_lock(hashtextextended($1::text, 1113))", {w.businessA.toUtf8()});
        }
        EXPECT_EQ(create(*failing, c.quantity, c.limit), c.state);
        if (c.held == Held::Item)
            holder->exec("ROLLBACK");
        else if (c.held == Held::Queue)
            holder->exec("SELECT pg_advisory_unlock_all()");
        EXPECT_EQ(failing->exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = $1", {failingPid})
                      .text(0, 0)
                      .toStdString(),
                  "0");
        // The next invoice, from another session, goes through the queue at once.
        const auto next = TestBackend::admin();
        EXPECT_EQ(create(*next, 1, "lock_timeout = '3s'"), "ok");
    }
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM public.invoices WHERE business_id = $1",
                                   {w.businessA.toUtf8()}),
              3);
}

} // namespace
