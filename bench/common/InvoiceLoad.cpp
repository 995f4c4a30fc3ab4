/*
 * Seeds one shop through the database connection, then loads the server over HTTP from plain
 * threads. The constructor leaves behind what the threads read: the business id, the item ids and
 * a ready request head with a signed token. start() launches one thread per client, each looping
 * over invoiceBody() and a blocking send until stop() raises a flag and joins them. The threads
 * share only atomics for the flag, the serial and the counts; the other members stay unchanged
 * while they run.
 */
#include "InvoiceLoad.h"

#include "../rest/BenchHttpClient.h"
#include "Jwt.h"
#include "PgConnection.h"
#include "RunAs.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUuid>

namespace {

constexpr int kItems = 30;
// Must not exceed kItems: invoiceBody() draws until it has this many different items and would
// never finish otherwise.
constexpr int kLinesPerInvoice = 3;
// Enough stock for every line a long run can send to one item.
constexpr int kStockPerItem = 1000000;

} // namespace

InvoiceLoad::InvoiceLoad(PgConnection &db, const Server &server, int history) : m_server(server)
{
    // Twelve random hex digits keep the address new, so the load can be seeded again into the same
    // database.
    const QByteArray email = "load." + QUuid::createUuid().toString(QUuid::Id128).left(12).toUtf8() + "@example.test";
    const QString user =
        db.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id", {email}).text(0, 0);
    const QByteArray created = runAs(db, user, "SELECT app_api.create_business($1::jsonb)::text", {R"({"name":"Busy Traders"})"});
    m_business = QJsonDocument::fromJson(created).object().value("business_id").toString();
    if (history > 0) {
        // Without the row triggers: the realtime service would be sent every one.
        db.transaction([&] {
            // SET LOCAL ends with the transaction, so the triggers fire again for the items added
            // below.
            db.exec("SET LOCAL session_replication_role = replica");
            // Row n = 7 becomes invoice H-7 for Customer 7, dated 21 minutes ago: subtotal 107,
            // tax 18, grand total 125, cost 80, profit 27.
            db.exec("INSERT INTO invoices (business_id, invoice_number, customer_name, created_at, subtotal, tax_amount,"
                    " grand_total, total_cost, total_profit, payment_status, invoice_type)"
                    " SELECT $1, 'H-' || n, 'Customer ' || (n % 500), now() - n * interval '3 minutes',"
                    "        100 + n % 50, 18, 118 + n % 50, 80, 20 + n % 50, 'paid', 'gst_invoice'"
                    "   FROM generate_series(1, $2::int) AS n",
                    {m_business.toUtf8(), QByteArray::number(history)});
        });
        // Outside the transaction above, since PostgreSQL refuses VACUUM within one. It also gives
        // the planner statistics on the rows just written.
        db.exec("VACUUM ANALYZE invoices");
    }
    for (int i = 0; i < kItems; ++i) {
        const QJsonObject item{{"name", QStringLiteral("Busy item %1").arg(i)}, {"purchase_price", 40}, {"stock", kStockPerItem}};
        const QByteArray added = runAs(db, user, "SELECT add_item_with_stock($1::jsonb, $2::uuid)::text",
                                       {QJsonDocument(item).toJson(QJsonDocument::Compact), m_business.toUtf8()});
        m_items << QJsonDocument::fromJson(added).object().value("item_id").toInteger();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray token = Jwt::sign(QJsonObject{{"sub", user}, {"role", "authenticated"}, {"aud", "authenticated"},
                                                   {"iat", now}, {"exp", now + 24 * 3600}},
                                       m_server.secret);
    // Built once and shared by the clients, as only the body differs between requests. The token
    // in it expires 24 hours after construction.
    m_head = "POST /rest/v1/rpc/create_invoice HTTP/1.1\r\nHost: " + m_server.url.host().toUtf8() + "\r\napikey: "
             + m_server.key + "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n";
}

InvoiceLoad::~InvoiceLoad()
{
    // Destroying a std::thread that is still joinable terminates the program, and the threads also
    // use members of this object.
    stop();
}

void InvoiceLoad::start(int clients)
{
    // Ends an earlier set of clients first. stop() leaves the flag raised, so it is lowered
    // afterwards, before a new thread can read it.
    stop();
    m_stopping = false;
    for (int c = 0; c < clients; ++c)
        m_clients.emplace_back([this] {
            BenchHttpClient client(m_server.url.host(), quint16(m_server.url.port()));
            while (!m_stopping) {
                QByteArray answer;
                // The atomic increment gives each request its own serial across the threads, and
                // the count carries on over a restart.
                const int status = client.send(m_head, invoiceBody(m_serial++), &answer);
                if (status == 200) {
                    ++m_created;
                } else if (m_failed++ == 0) {
                    // Only the client that moves the count from 0 to 1 gets here, so a failing
                    // server does not flood the output.
                    QTextStream(stderr) << "  an invoice of the busy shop failed: " << status << " " << answer << Qt::endl;
                }
            }
        });
}

void InvoiceLoad::stop()
{
    // Raised before the joins, which would otherwise wait forever on clients that keep looping.
    m_stopping = true;
    for (std::thread &client : m_clients)
        client.join();
    // Joined threads are dropped, so a second stop(), such as the destructor's, finds nothing to
    // join.
    m_clients.clear();
}

// Three GST lines of distinct random items; every third invoice on credit with part collected.
QByteArray InvoiceLoad::invoiceBody(int serial) const
{
    QRandomGenerator *random = QRandomGenerator::global();
    QList<qint64> chosen;
    while (chosen.size() < kLinesPerInvoice) {
        const qint64 id = m_items.at(random->bounded(m_items.size()));
        if (!chosen.contains(id))
            chosen << id;
    }
    QJsonArray lines;
    for (qint64 id : chosen)
        lines.append(QJsonObject{{"item_id", id}, {"item_name_snapshot", "Busy item"}, {"sku_snapshot", ""},
                                 {"hsn_code_snapshot", ""}, {"unit_of_measure_snapshot", "Piece"},
                                 {"tax_label_snapshot", "GST 18%"}, {"tax_category_snapshot", "gst"},
                                 {"tax_total_rate_snapshot", 18}, {"cgst_rate_snapshot", 9}, {"sgst_rate_snapshot", 9},
                                 {"igst_rate_snapshot", 0}, {"vat_rate_snapshot", 0},
                                 {"pricing_mode_snapshot", "exclusive"}, {"sell_price_snapshot", 100},
                                 {"quantity", 1}, {"line_total", 118}});
    // The totals follow from the three lines: 3 x 100 = 300 before tax, 18% of that is 54, and 3 x
    // 118 = 354.
    QJsonObject invoice{{"customer_id", QJsonValue()}, {"customer_name", "Busy customer"}, {"customer_phone", ""},
                        {"customer_address", ""}, {"customer_state", "Karnataka"}, {"customer_tax_id", ""},
                        {"due_date", QJsonValue()}, {"payment_mode", serial % 3 == 0 ? "credit" : "cash"},
                        {"invoice_type", "gst_invoice"}, {"subtotal", 300}, {"tax_amount", 54}, {"grand_total", 354}};
    // Serials 0, 3, 6 and so on are the credit invoices; 100 of the 354 is paid at once, leaving
    // 254 owed.
    if (serial % 3 == 0) {
        invoice.insert("initial_paid_amount", 100.0);
        invoice.insert("initial_payment_mode", "bank");
    }
    return QJsonDocument(QJsonObject{{"p_invoice", invoice}, {"p_lines", lines}, {"p_business_id", m_business}})
        .toJson(QJsonDocument::Compact);
}
