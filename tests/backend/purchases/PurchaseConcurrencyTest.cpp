// A purchase bill edit and an invoice edit or delete that meet on the same item wait for each
// other and both go through: neither is cancelled as a deadlock.
//
// The edit of a bill with one item on two lines moves the records of what invoices took from
// its batches onto the batches it keeps, and a record that straddles two of them is split: the
// new record names its invoice, so writing it takes a share lock on the invoice row (its foreign
// key). An invoice edit or delete locks its invoice row first and its items after; the bill edit
// locks the items first and reaches the invoice row after. If the invoice row's lock kept that
// share lock out, each would wait for the other.
//
// The order in which the two calls meet is made here with a third session that holds the item:
// the bill edit queues for the item first and the invoice call second, so that when the item is
// let go the bill edit goes on while the invoice call holds its invoice row and waits for the
// item. Each step waits until the server shows the session waiting for a lock; nothing depends
// on timing. The last two edits of the table split no record (they went through before too).
#include "PurchasesClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <memory>

namespace {

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// One function call as a user, on a connection of its own, in a thread of its own.
class Call {
public:
    Call(const QString &userId, QByteArray sql, QList<PgParam> params)
        : m_db(TestBackend::admin()), m_sql(std::move(sql)), m_params(std::move(params))
    {
        m_claims = QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact);
        m_pid = m_db->exec("SELECT pg_backend_pid()").value(0, 0);
    }
    void start()
    {
        m_thread.reset(QThread::create([this] {
            try {
                m_db->transaction([&] {
                    m_db->exec("SELECT set_config('role', 'authenticated', true),"
                               " set_config('request.jwt.claims', $1, true)",
                               {m_claims});
                    // A deadlock is found after deadlock_timeout (1 s); a plain wait ends here.
                    m_db->exec("SET LOCAL lock_timeout = '60s'");
                    m_db->exec(m_sql, m_params);
                });
                m_outcome = "ok";
            } catch (const PgError &error) {
                m_outcome = (error.sqlState + " " + error.message.toUtf8()).toStdString();
            }
        }));
        m_thread->start();
    }
    // Until the call's session waits for a lock (true), or the call ended first (false).
    bool waitsForALock() const
    {
        auto watcher = TestBackend::admin();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (watcher->exec("SELECT EXISTS (SELECT 1 FROM pg_locks WHERE pid = $1 AND NOT granted)", {m_pid})
                    .value(0, 0) == "t")
                return true;
            if (m_thread->isFinished())
                return false;
            QThread::msleep(5);
        }
        return false;
    }
    std::string finish()
    {
        m_thread->wait();
        return m_outcome;
    }

private:
    std::unique_ptr<PgConnection> m_db;
    QByteArray m_sql;
    QList<PgParam> m_params;
    QByteArray m_claims;
    QByteArray m_pid;
    std::unique_ptr<QThread> m_thread;
    std::string m_outcome = "not run";
};

class PurchaseConcurrency : public PurchasesFixture {};

TEST_F(PurchaseConcurrency, ABillEditThatSplitsWhatWasSoldNeverDeadlocksWithAnInvoiceCall)
{
    const QJsonObject nonGst{{"purchase_bill_type", "non_gst_purchase"}};
    struct Case {
        const char *what;
        QList<double> before, after;   // the item's lines on the bill, before and after the edit
        bool deleteInvoice;            // else the invoice is written again as it is
        const char *batches;           // the bill's batches afterwards, "remaining/original@cost"
        const char *stock;             // the item's stock afterwards
    };
    const Case cases[] = {
        {"one line split in two, the invoice edited", {10}, {3, 7}, false, "0/3@100 4/7@100", "4"},
        {"one line split in two, the invoice deleted", {10}, {3, 7}, true, "3/3@100 7/7@100", "10"},
        {"two lines divided anew, the invoice edited", {5, 5}, {3, 7}, false, "0/3@100 4/7@100", "4"},
        {"two lines divided anew, the invoice deleted", {5, 5}, {3, 7}, true, "3/3@100 7/7@100", "10"},
        {"two lines made one, the invoice edited", {5, 5}, {8}, false, "2/8@100", "2"},
        {"one line made smaller, the invoice deleted", {10}, {8}, true, "8/8@100", "8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 widget = owner->addItem(QStringLiteral("Widget %1").arg(c.what), 0, 0);
        QJsonArray before, after;
        for (double quantity : c.before)
            before.append(purchaseLine(widget, quantity, 100));
        for (double quantity : c.after)
            after.append(purchaseLine(widget, quantity, 100));
        const qint64 billId = owner->createBillOk(before, nonGst).value("bill_id").toInteger();
        // 6 sold: out of the bill's first batch, and out of its second where it has two.
        const QJsonArray sold{invoiceLine(widget, 6, 150)};
        const qint64 invoiceId = owner->createOk(invoiceHeader(900), sold).value("invoice_id").toInteger();

        const QByteArray business = w.businessA.toUtf8();
        Call billEdit(w.ownerA, "SELECT public.update_purchase_bill($1::bigint, $2::jsonb, $3::jsonb, $4::uuid)",
                      {QByteArray::number(billId), compact(purchaseBill(after, nonGst)), compact(after), business});
        Call invoiceCall(w.ownerA,
                         c.deleteInvoice
                             ? QByteArray("SELECT public.delete_invoice($1::bigint, $2::uuid)")
                             : QByteArray("SELECT public.update_invoice($1::bigint, $3::jsonb, $4::jsonb, $2::uuid)"),
                         c.deleteInvoice ? QList<PgParam>{QByteArray::number(invoiceId), business}
                                         : QList<PgParam>{QByteArray::number(invoiceId), business,
                                                          compact(invoiceHeader(900)), compact(sold)});

        auto holder = TestBackend::admin();
        holder->exec("BEGIN");
        holder->exec("SELECT 1 FROM public.items WHERE id = $1 FOR UPDATE", {QByteArray::number(widget)});
        billEdit.start();
        ASSERT_TRUE(billEdit.waitsForALock()) << billEdit.finish();
        invoiceCall.start();
        ASSERT_TRUE(invoiceCall.waitsForALock()) << invoiceCall.finish();
        holder->exec("ROLLBACK");

        EXPECT_EQ(billEdit.finish(), "ok");
        EXPECT_EQ(invoiceCall.finish(), "ok");

        QStringList batches;
        const PgResult rows = holder->exec(
            "SELECT trim_scale(remaining_quantity) || '/' || trim_scale(original_quantity) || '@'"
            " || trim_scale(purchase_price) FROM stock_batches WHERE purchase_bill_id = $1 ORDER BY id",
            {QByteArray::number(billId)});
        for (int i = 0; i < rows.rows(); ++i)
            batches << rows.text(i, 0);
        EXPECT_EQ(batches.join(' ').toStdString(), c.batches);
        EXPECT_EQ(PurchaseBooks::read(w.businessA).stock.value(widget).toStdString(), c.stock);
        // What the invoices hold of the bill's batches is what the batches lack.
        EXPECT_EQ(holder->exec("SELECT count(*) FROM stock_batches b WHERE b.purchase_bill_id = $1"
                               " AND b.original_quantity - b.remaining_quantity <>"
                               " (SELECT coalesce(sum(t.quantity), 0) FROM invoice_line_batches t WHERE t.batch_id = b.id)",
                               {QByteArray::number(billId)})
                      .text(0, 0),
                  "0");
        EXPECT_EQ(ledgerInconsistency(w.businessA), "");
    }
}

} // namespace
