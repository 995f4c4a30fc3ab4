// bench_invoices: create_invoice with three lines through the REST interface from several clients
// at once, for a fixed count: invoices per second and p50/p99 latency, then a consistency check
// of what the run left behind (numbers, batches, balances, stock). It reports; nothing asserts.
//
// Needs a running backend and its database (bench/run-invoices.sh provides throw-away ones), named
// by these variables, all on the one command line:
//   ZENTU_BENCH_URL=http://127.0.0.1:PORT ZENTU_BENCH_DB_URL="host=... dbname=..."
//   ZENTU_BENCH_KEY=<publishable key> ZENTU_BENCH_JWT_SECRET=<token secret>
//   bench_invoices [count] [clients] [businesses] [earlier invoices]
// It makes one user, business and items per business in that database; the clients share the
// businesses in turn (8 clients and 1 business: all into one; 8 and 8: one each). Each business
// may first get a history of earlier invoices, written set-based (bench/overview's YearOfBooks),
// so that the cost can be compared with and without it.
#include "../rest/BenchHttpClient.h"
#include "../rest/LatencyStats.h"
#include "../common/RunAs.h"
#include "../overview/YearOfBooks.h"
#include "Jwt.h"
#include "PgConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kItems = 30;
constexpr int kLinesPerInvoice = 3;

struct Fixture {
    QString user;
    QString business;
    QList<qint64> items;
    QByteArray head;   // the request head with this owner's token
};

// A business whose items each hold enough stock, in three batches at rising cost, for every
// line the run can send them; its history, if any, is written before the items are added.
Fixture makeFixture(PgConnection &db, int count, int history)
{
    Fixture fixture;
    const QByteArray email = "bench." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    fixture.user = db.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email})
                       .text(0, 0);
    const QByteArray created = runAs(db, fixture.user, "SELECT app_api.create_business($1::jsonb)::text",
                                     {R"({"name":"Bench Traders"})"});
    fixture.business = QJsonDocument::fromJson(created).object().value("business_id").toString();
    if (history > 0) {
        YearOfBooks books;
        books.items = 200;
        books.customers = 100;
        books.suppliers = 10;
        books.invoices = history;
        books.bills = 0;
        books.expenses = 0;
        books.write(db, fixture.business);
    }
    const int perBatch = count * kLinesPerInvoice / kItems + 5;
    for (int i = 0; i < kItems; ++i) {
        const QJsonObject item{{"name", QStringLiteral("Bench item %1").arg(i)}, {"purchase_price", 40}, {"stock", perBatch}};
        const QByteArray added = runAs(db, fixture.user, "SELECT add_item_with_stock($1::jsonb, $2::uuid)::text",
                                       {QJsonDocument(item).toJson(QJsonDocument::Compact), fixture.business.toUtf8()});
        const qint64 id = QJsonDocument::fromJson(added).object().value("item_id").toInteger();
        for (int cost : {45, 50})
            runAs(db, fixture.user, "SELECT adjust_item_stock_secure($1, $2, $3, 'purchase', '', $4::uuid)::text",
                  {QByteArray::number(id), QByteArray::number(perBatch), QByteArray::number(cost),
                   fixture.business.toUtf8()});
        fixture.items << id;
    }
    return fixture;
}

// Three GST lines of distinct random items (in random order, so that lock ordering is put to
// the test); every third invoice is on credit with part collected.
QByteArray invoiceBody(const Fixture &fixture, int serial)
{
    QRandomGenerator *random = QRandomGenerator::global();
    QList<qint64> chosen;
    while (chosen.size() < kLinesPerInvoice) {
        const qint64 id = fixture.items.at(random->bounded(fixture.items.size()));
        if (!chosen.contains(id))
            chosen << id;
    }
    QJsonArray lines;
    double total = 0;
    for (qint64 id : chosen) {
        const double lineTotal = 100 * (18.0 / 100 + 1);
        total += lineTotal;
        lines.append(QJsonObject{{"item_id", id}, {"item_name_snapshot", "Bench item"}, {"sku_snapshot", ""},
                                 {"hsn_code_snapshot", ""}, {"unit_of_measure_snapshot", "Piece"},
                                 {"tax_label_snapshot", "GST 18%"}, {"tax_category_snapshot", "gst"},
                                 {"tax_total_rate_snapshot", 18}, {"cgst_rate_snapshot", 9}, {"sgst_rate_snapshot", 9},
                                 {"igst_rate_snapshot", 0}, {"vat_rate_snapshot", 0},
                                 {"pricing_mode_snapshot", "exclusive"}, {"sell_price_snapshot", 100},
                                 {"quantity", 1}, {"line_total", lineTotal}});
    }
    QJsonObject invoice{{"customer_id", QJsonValue()}, {"customer_name", "Bench customer"}, {"customer_phone", ""},
                        {"customer_address", ""}, {"customer_state", "Karnataka"}, {"customer_tax_id", ""},
                        {"due_date", QJsonValue()}, {"payment_mode", serial % 3 == 0 ? "credit" : "cash"},
                        {"invoice_type", "gst_invoice"}, {"subtotal", 300}, {"tax_amount", total - 300},
                        {"grand_total", total}};
    if (serial % 3 == 0) {
        invoice.insert("initial_paid_amount", 100.0);
        invoice.insert("initial_payment_mode", "bank");
    }
    return QJsonDocument(QJsonObject{{"p_invoice", invoice}, {"p_lines", lines}, {"p_business_id", fixture.business}})
        .toJson(QJsonDocument::Compact);
}

// A figure summed over the businesses of the run; $1 is the business, $2 the first id of the run.
qint64 scalar(PgConnection &db, const QByteArray &sql, const QList<Fixture> &fixtures, qint64 firstId = 0)
{
    qint64 sum = 0;
    for (const Fixture &fixture : fixtures) {
        QList<PgParam> params{fixture.business.toUtf8()};
        if (sql.contains("$2"))
            params << QByteArray::number(firstId);
        sum += db.exec(sql, params).text(0, 0).toLongLong();
    }
    return sum;
}

// The seeding is not the run's: the server's realtime reads every change of it from the log (a
// history of 100,000 invoices is seconds of decoding), and its dirty pages would be written by
// a checkpoint in the middle of the run. Both are done before the clock starts.
void settle(PgConnection &admin, QTextStream &out)
{
    QElapsedTimer waited;
    waited.start();
    admin.exec("CHECKPOINT");
    const QByteArray written = admin.exec("SELECT pg_current_wal_lsn()::text").value(0, 0);
    const QByteArray behind = "SELECT count(*) FROM pg_stat_replication WHERE sent_lsn < $1::pg_lsn";
    while (admin.exec(behind, {written}).text(0, 0) != "0" && waited.elapsed() < 600'000)
        QThread::msleep(50);
    if (waited.elapsed() >= 500)
        out << QStringLiteral("  (the log of the seeding read and its pages written in %1 s)")
                   .arg(double(waited.elapsed()) / 1000, 0, 'f', 1)
            << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QUrl url(qEnvironmentVariable("ZENTU_BENCH_URL"));
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    const QByteArray key = qgetenv("ZENTU_BENCH_KEY");
    const QByteArray secret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    if (!url.isValid() || url.port() <= 0 || dbUrl.isEmpty() || key.isEmpty() || secret.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET"
                               " (see bench/run-invoices.sh)" << Qt::endl;
        return 2;
    }
    const int count = argc > 1 ? qMax(1, atoi(argv[1])) : 2000;
    const int clients = argc > 2 ? qMax(1, atoi(argv[2])) : 8;
    const int businesses = argc > 3 ? qBound(1, atoi(argv[3]), clients) : 1;
    const int history = argc > 4 ? qMax(0, atoi(argv[4])) : 0;

    PgConnection admin(dbUrl);
    QList<Fixture> fixtures;
    QElapsedTimer seeding;
    seeding.start();
    try {
        for (int b = 0; b < businesses; ++b) {
            Fixture fixture = makeFixture(admin, count / businesses + 1, history);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const QByteArray token = Jwt::sign(QJsonObject{{"sub", fixture.user}, {"role", "authenticated"},
                                                           {"aud", "authenticated"}, {"iat", now},
                                                           {"exp", now + 24 * 3600}},
                                               secret);
            fixture.head = "POST /rest/v1/rpc/create_invoice HTTP/1.1\r\nHost: " + url.host().toUtf8()
                           + "\r\napikey: " + key + "\r\nAuthorization: Bearer " + token
                           + "\r\nContent-Type: application/json\r\n";
            fixtures << fixture;
        }
    } catch (const PgError &error) {
        QTextStream(stderr) << "fixture failed: " << error.message << Qt::endl;
        return 1;
    }
    if (history > 0)
        out << QStringLiteral("  (%1 businesses with %2 earlier invoices each written in %3 s)")
                   .arg(businesses).arg(history).arg(double(seeding.elapsed()) / 1000, 0, 'f', 1)
            << Qt::endl;
    const qint64 firstId = admin.exec("SELECT coalesce(max(id), 0) + 1 FROM invoices").text(0, 0).toLongLong();
    settle(admin, out);

    // Besides the whole run, its first second and the rest: a server whose database sessions
    // made and planned the document functions before it was ready serves its first invoices as
    // fast as its later ones.
    std::vector<LatencyStats> partial(clients), partialFirst(clients), partialLater(clients);
    std::atomic<int> next{0}, failures{0};
    std::atomic<bool> reported{false};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c)
        workers.emplace_back([&, c] {
            BenchHttpClient client(url.host(), quint16(url.port()));
            const Fixture &fixture = fixtures.at(c % businesses);
            QElapsedTimer timer;
            for (int serial = next++; serial < count; serial = next++) {
                const QByteArray body = invoiceBody(fixture, serial);
                QByteArray answer;
                const bool later = wall.elapsed() >= 1000;
                timer.start();
                const int status = client.send(fixture.head, body, &answer);
                partial[c].add(double(timer.nsecsElapsed()) / 1e6);
                (later ? partialLater : partialFirst)[c].add(double(timer.nsecsElapsed()) / 1e6);
                if (status != 200) {
                    ++failures;
                    if (!reported.exchange(true))
                        QTextStream(stderr) << "  first failure: " << status << " " << answer << Qt::endl;
                }
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    LatencyStats stats, first, later;
    for (const LatencyStats &part : partial)
        stats.merge(part);
    for (const LatencyStats &part : partialFirst)
        first.merge(part);
    for (const LatencyStats &part : partialLater)
        later.merge(part);
    stats.setWallSeconds(double(wall.nsecsElapsed()) / 1e9);

    out << "bench_invoices: " << count << " invoices of " << kLinesPerInvoice << " lines from " << clients
        << " clients into " << businesses << (businesses == 1 ? " business" : " businesses") << " with " << history
        << " earlier invoices each, through the REST interface" << Qt::endl;
    out << QStringLiteral("  %1 invoices/s  p50 %2 ms  p99 %3 ms  (%4 failed)")
               .arg(stats.perSecond(), 0, 'f', 1)
               .arg(stats.percentile(50), 0, 'f', 2)
               .arg(stats.percentile(99), 0, 'f', 2)
               .arg(failures.load())
        << Qt::endl;
    out << QStringLiteral("  in the first second: p50 %1 ms  p99 %2 ms  slowest %3 ms")
               .arg(first.percentile(50), 0, 'f', 2)
               .arg(first.percentile(99), 0, 'f', 2)
               .arg(first.percentile(100), 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral("  after the first second: p50 %1 ms  p99 %2 ms  (goal: the first second and the whole run alike)")
               .arg(later.percentile(50), 0, 'f', 2)
               .arg(later.percentile(99), 0, 'f', 2)
        << Qt::endl;
    // Measured before the work on the document functions: one business, 8 clients.
    if (businesses == 1)
        out << QStringLiteral("  baseline 33-40/s, p99 ~700 ms (%1x); goal >= 200/s with p99 <= 50 ms")
                   .arg(stats.perSecond() / 36.5, 0, 'f', 1)
            << Qt::endl;
    else
        out << QStringLiteral("  goal >= %1/s (800/s at 8 businesses)").arg(100 * businesses) << Qt::endl;

    const QList<Fixture> &b = fixtures;
    out << "consistency:" << Qt::endl;
    out << "  invoices stored by the run:       "
        << scalar(admin, "SELECT count(*) FROM invoices WHERE business_id = $1 AND id >= $2", b, firstId)
        << " of " << count - failures << " answered" << Qt::endl;
    out << "  duplicate numbers:                "
        << scalar(admin, "SELECT count(*) - count(DISTINCT invoice_number) FROM invoices WHERE business_id = $1", b)
        << Qt::endl;
    out << "  gaps in the number series:        "
        << scalar(admin, "SELECT coalesce(max(split_part(invoice_number, '/', 3)::int) - min(split_part(invoice_number, '/', 3)::int) + 1"
                         " - count(*), 0) FROM invoices WHERE business_id = $1 AND id >= $2", b, firstId)
        << Qt::endl;
    out << "  batches below zero:               "
        << scalar(admin, "SELECT count(*) FROM stock_batches WHERE business_id = $1 AND remaining_quantity < 0", b)
        << Qt::endl;
    out << "  balances not the sum of entries:  "
        << scalar(admin,
                  "SELECT count(*) FROM account_balances a WHERE a.business_id = $1 AND a.balance <> coalesce(("
                  "SELECT sum(CASE e.direction WHEN 'in' THEN e.amount ELSE -e.amount END) FROM account_ledger_entries e"
                  " WHERE e.business_id = a.business_id AND e.account_type = a.account_type), 0)", b)
        << Qt::endl;
    out << "  running balances out of order:    "
        << scalar(admin,
                  "SELECT count(*) FROM (SELECT running_balance, sum(CASE direction WHEN 'in' THEN amount ELSE -amount END)"
                  " OVER (PARTITION BY account_type ORDER BY id) AS cumulative FROM account_ledger_entries"
                  " WHERE business_id = $1) e WHERE running_balance <> cumulative", b)
        << Qt::endl;
    out << "  items whose stock is not the sum of open batches: "
        << scalar(admin,
                  "SELECT count(*) FROM items i WHERE i.business_id = $1 AND i.stock <> coalesce(("
                  "SELECT sum(remaining_quantity) FROM stock_batches s WHERE s.item_id = i.id AND s.remaining_quantity > 0), 0)",
                  b)
        << Qt::endl;
    out << "  units sold / units taken from batches: "
        << scalar(admin, "SELECT coalesce(sum(quantity), 0) FROM invoice_lines WHERE business_id = $1 AND invoice_id >= $2",
                  b, firstId)
        << " / "
        << scalar(admin, "SELECT coalesce(sum(b.original_quantity - b.remaining_quantity), 0) FROM stock_batches b"
                         " JOIN items i ON i.id = b.item_id WHERE b.business_id = $1 AND i.name LIKE 'Bench item %'", b)
        << Qt::endl;
    return 0;
}
