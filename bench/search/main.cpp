// bench_search: the item search as the items list calls it (search_items_paginated, pages of
// 50) in a business of 10,000 and one of 100,000 items: p50/p99 of each kind of query and of
// the whole mix, straight through libpq as the signed-in owner and, when a backend is given,
// through the REST interface; then the plan of each query. It reports figures; nothing asserts.
// At 100,000 items the mix and the one-letter search are printed beside their baseline (before
// broad searches stopped counting at a bound: mix p99 90 ms, one letter 74 ms) and the goal
// (p99 <= 30 ms for both). A count that stopped at its bound shows as "> N".
// With 100,000 among the sizes a third business follows: 100,000 items of twenty brands that
// each name 3,000 to 25,000 of them, searched by brand, the page found beyond the count's bound;
// its mix is printed beside the walk of the name order it replaced and the goal (p99 <= 30 ms).
//
//   ZENTU_BENCH_DB_URL="host=... dbname=..." [ZENTU_BENCH_URL=http://127.0.0.1:PORT
//   ZENTU_BENCH_KEY=<publishable key> ZENTU_BENCH_JWT_SECRET=<secret>] bench_search [runs] [sizes...]
//
// bench/run-search.sh provides a throw-away cluster and backend. The businesses it creates stay
// in that database.
#include "../rest/BenchHttpClient.h"
#include "../rest/LatencyStats.h"
#include "Jwt.h"
#include "PgConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QUrl>
#include <QUuid>
#include <libpq-fe.h>
#include <optional>

namespace {

QTextStream out(stdout);

// Items of a grocery and general store: brand, product, variant and pack size, with a SKU, a
// barcode, one of twelve categories and an HSN code. Pseudo-random but deterministic (hashes of
// the row number), so runs compare.
// The brand of item g: one of forty, each about as common as the next.
const char *kEvenBrands = R"SQL(
       (ARRAY['Tata','Amul','Parle','Britannia','Haldiram','Dabur','Patanjali','Nestle','ITC','Godrej',
              'Everest','MDH','Aashirvaad','Fortune','Saffola','Lijjat','Bikaji','Mother Dairy','Cadbury','Surf',
              'Colgate','Dettol','Lifebuoy','Vim','Rin','Tide','Nirma','Catch','Badshah','Kissan',
              'Maggi','Sunfeast','Bingo','Lays','Kurkure','Paper Boat','Real','Tropicana','Bru','Red Label']
       )[1 + mod(hashint4(g)::bigint + 2147483648, 40)])SQL";

// Twenty brands of a shop stocked deep in a few: each names about 3,300 to 22,000 of 100,000
// items, so a search by brand matches more than the count's bound, wherever the brand sorts.
const QList<QPair<QString, int>> kDeepBrands = {
    {"Tata", 22000},     {"Surf", 10000},    {"Amul", 7000},    {"Vim", 5000},     {"Parle", 4500},
    {"Godrej", 4000},    {"Colgate", 4000},  {"Haldiram", 3500}, {"Dabur", 3500},   {"Nestle", 3500},
    {"Britannia", 3300}, {"Everest", 3300},  {"Fortune", 3300}, {"Saffola", 3300}, {"Lijjat", 3300},
    {"Bikaji", 3300},    {"Cadbury", 3300},  {"Dettol", 3300},  {"Aashirvaad", 3300}, {"Mother Dairy", 3300},
};

// The brand of item g drawn by kDeepBrands' shares of 100,000.
QByteArray deepBrandExpression()
{
    QStringList names, ends;
    int end = 0;
    for (const auto &[name, count] : kDeepBrands) {
        names << "'" + name + "'";
        end += count;
        ends << QString::number(end);
    }
    return QStringLiteral("(SELECT x.b FROM unnest(ARRAY[%1], ARRAY[%2]) AS x(b, e)"
                          " WHERE x.e > mod(hashint4(g + 5000011)::bigint + 2147483648, %3) ORDER BY x.e LIMIT 1)")
        .arg(names.join(','), ends.join(','))
        .arg(end)
        .toUtf8();
}

// The items of a shop, with the brand expression (of the row number g) in place of %BRAND%.
const char *kSeed = R"SQL(
INSERT INTO public.items (business_id, user_id, name, sku, barcode_value, category, hsn_code,
                          purchase_price, sell_price, stock, low_stock_alert, is_archived)
SELECT $1::uuid, $2::uuid,
       %BRAND%
       || ' ' || (ARRAY['Salt','Butter','Biscuits','Tea','Coffee','Garam Masala','Atta','Basmati Rice','Toor Dal','Sunflower Oil',
                        'Soap','Shampoo','Noodles','Ghee','Sugar','Namkeen','Papad','Honey','Jam','Mango Pickle',
                        'Chutney','Paneer','Curd','Cheese Slices','Detergent','Toothpaste','Hand Wash','Dishwash Bar','Juice','Chocolate',
                        'Chilli Powder','Turmeric','Coriander Powder','Cumin Seeds','Poha','Sooji','Besan','Rajma','Chana','Cornflakes',
                        'Oats','Ketchup','Vermicelli','Coconut Oil','Hair Oil','Face Wash','Talc','Agarbatti','Matchbox','Candles',
                        'Milk','Lassi','Buttermilk','Ice Cream','Rusk','Cake','Bread','Eggs','Peanuts','Cashews']
       )[1 + mod(hashint4(g + 1000003)::bigint + 2147483648, 60)]
       || ' ' || (ARRAY['Classic','Gold','Premium','Lite','Family Pack','Value Pack','Organic','Fresh'])
                 [1 + mod(hashint4(g + 2000003)::bigint + 2147483648, 8)]
       || ' ' || (ARRAY['50g','100g','200g','250g','500g','1kg','2kg','5kg','100ml','200ml','500ml','1L'])
                 [1 + mod(hashint4(g + 3000017)::bigint + 2147483648, 12)],
       'SKU-' || lpad(g::text, 6, '0'),
       (8901000000000 + (g::bigint * 7919) % 999999937)::text,
       (ARRAY['Grocery','Dairy','Snacks','Beverages','Personal Care','Household','Spices','Staples',
              'Frozen','Bakery','Confectionery','Pooja Items'])[1 + mod(hashint4(g + 4000037)::bigint + 2147483648, 12)],
       (ARRAY['0401','0405','1905','0902','0901','0910','1101','1006','0713','1507','3401','3305',
              '1902','1704','2106','2009','0406','3306'])[1 + g % 18],
       (g % 500) + 10, (g % 500) + 15, g % 40, 5, g % 50 = 0
  FROM generate_series(1, $3::int) AS g
)SQL";

struct Query {
    QString label;
    QString text;
};

struct Shop {
    QString userId;
    QString businessId;
    int size = 0;
};

// A user and a business of `size` items, their brands drawn by `brands` (an expression of the
// row number g). Triggers are off while the rows go in (the rows are written complete), so the
// realtime service is not sent a hundred thousand changes.
Shop seed(PgConnection &admin, int size, const QByteArray &brands = kEvenBrands)
{
    Shop shop;
    shop.size = size;
    shop.userId = admin.exec("INSERT INTO auth.users (email, email_confirmed_at) VALUES ($1, now()) RETURNING id",
                             {QStringLiteral("bench.%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128)).toUtf8()})
                      .text(0, 0);
    shop.businessId = admin.exec("INSERT INTO public.businesses (owner_id, name) VALUES ($1, $2) RETURNING id",
                                 {shop.userId.toUtf8(), QStringLiteral("Bench %1").arg(size).toUtf8()})
                          .text(0, 0);
    admin.transaction([&] {
        admin.exec("SET LOCAL session_replication_role = replica");
        admin.exec(QByteArray(kSeed).replace("%BRAND%", brands),
                   {shop.businessId.toUtf8(), shop.userId.toUtf8(), QByteArray::number(size)});
    });
    // The items and what the searches keep beside them, as autovacuum would leave them.
    admin.exec("VACUUM ANALYZE");
    return shop;
}

QList<Query> queriesFor(PgConnection &admin, const Shop &shop)
{
    const PgResult codes = admin.exec(
        "SELECT sku, barcode_value FROM public.items WHERE business_id = $1 ORDER BY id OFFSET $2 LIMIT 1",
        {shop.businessId.toUtf8(), QByteArray::number(shop.size / 3)});
    return {
        {"no query (the list opens)", ""},
        {"product word \"tea\"", "tea"},
        {"brand \"amul\"", "amul"},
        {"two words \"amul butter\"", "amul butter"},
        {"category start \"gro\"", "gro"},
        {"two letters \"ch\"", "ch"},
        {"one letter \"s\"", "s"},
        {"SKU typed whole", codes.text(0, 0)},
        {"barcode scanned", codes.text(0, 1)},
        {"nothing matches \"zzq\"", "zzq"},
    };
}

// The search as the owner: role and claims set once, so each sample is the call alone.
std::unique_ptr<PgConnection> ownerConnection(const QByteArray &dbUrl, const Shop &shop)
{
    auto connection = std::make_unique<PgConnection>(dbUrl);
    connection->exec("SET ROLE authenticated");
    connection->exec("SELECT set_config('request.jwt.claims', $1, false)",
                     {QJsonDocument(QJsonObject{{"sub", shop.userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact)});
    return connection;
}

const QByteArray kCall = "SELECT public.search_items_paginated($1, 50, 0, $2)";

struct Server {
    QUrl url;
    QByteArray key;
    QByteArray secret;
};

QByteArray tokenFor(const Shop &shop, const QByteArray &secret)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Jwt::sign(QJsonObject{{"sub", shop.userId}, {"role", "authenticated"}, {"aud", "authenticated"},
                                 {"iat", now}, {"exp", now + 3600},
                                 {"session_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
                     secret);
}

// The plans of `queries`: the statements over the items, and over the words the search reads
// them through.
void printPlans(const QByteArray &dbUrl, const Shop &shop, const QList<Query> &queries)
{
    PgConnection admin(dbUrl);
    QStringList notices;
    PQsetNoticeProcessor(
        admin.raw(), [](void *sink, const char *message) { static_cast<QStringList *>(sink)->append(QString::fromUtf8(message)); },
        &notices);
    admin.exec("LOAD 'auto_explain'");
    admin.exec("SET auto_explain.log_min_duration = 0");
    admin.exec("SET auto_explain.log_nested_statements = on");
    admin.exec("SET auto_explain.log_analyze = on");
    admin.exec("SET auto_explain.log_buffers = on");
    admin.exec("SET auto_explain.log_level = notice");
    admin.exec("SET ROLE authenticated");
    admin.exec("SELECT set_config('request.jwt.claims', $1, false)",
               {QJsonDocument(QJsonObject{{"sub", shop.userId}, {"role", "authenticated"}}).toJson(QJsonDocument::Compact)});
    for (const Query &query : queries) {
        admin.exec(kCall, {query.text.toUtf8(), shop.businessId.toUtf8()});   // warm
        notices.clear();
        admin.exec(kCall, {query.text.toUtf8(), shop.businessId.toUtf8()});
        out << Qt::endl << "plan at " << shop.size << " items, " << query.label << ":" << Qt::endl;
        // The statements over the items; the membership checks before them are left out.
        for (const QString &notice : notices)
            if (notice.contains(QRegularExpression("\\b((public\\.)?items [a-z]|zentu_search\\.words x)\\b"))
                && !notice.contains("search_items_paginated("))
                out << notice.trimmed() << Qt::endl;
    }
}

// The mix of `queries` in `shop`, `runs` calls each: one line per query (matches, p50/p99 through
// libpq and, with a server, through REST), then the whole mix. Answers the mix through libpq
// and, in `letter`, the query "s" alone.
LatencyStats measureQueries(const QByteArray &dbUrl, const std::optional<Server> &server, const Shop &shop,
                            const QList<Query> &queries, int runs, LatencyStats *letter = nullptr)
{
    out << QStringLiteral("  %1 %2   %3   %4").arg("query", -30).arg("matches", 8).arg("libpq p50 / p99 ms", 20)
               .arg(server ? "REST p50 / p99 ms" : "")
        << Qt::endl;
    auto connection = ownerConnection(dbUrl, shop);
    std::unique_ptr<BenchHttpClient> http;
    QByteArray head;
    if (server) {
        http = std::make_unique<BenchHttpClient>(server->url.host(), quint16(server->url.port()));
        head = "POST /rest/v1/rpc/search_items_paginated HTTP/1.1\r\nHost: " + server->url.host().toUtf8()
               + "\r\napikey: " + server->key + "\r\nAuthorization: Bearer " + tokenFor(shop, server->secret)
               + "\r\nContent-Type: application/json\r\n";
    }
    LatencyStats mixDirect, mixServer;
    for (const Query &query : queries) {
        const QList<PgParam> params{query.text.toUtf8(), shop.businessId.toUtf8()};
        const QByteArray body = QJsonDocument(QJsonObject{{"p_query", query.text}, {"p_limit", 50},
                                                          {"p_offset", 0}, {"p_business_id", shop.businessId}})
                                    .toJson(QJsonDocument::Compact);
        const QJsonObject first = QJsonDocument::fromJson(connection->exec(kCall, params).value(0, 0)).object();
        const QString matches = (first.value("more_than_total").toBool() ? QStringLiteral("> ") : QString())
                                + QString::number(first.value("total_count").toInteger());
        LatencyStats direct, viaServer;
        QElapsedTimer timer;
        for (int i = 0; i < runs; ++i) {
            timer.start();
            connection->exec(kCall, params);
            direct.add(double(timer.nsecsElapsed()) / 1e6);
        }
        if (http) {
            http->send(head, body);   // warm
            for (int i = 0; i < runs; ++i) {
                timer.start();
                const int status = http->send(head, body);
                viaServer.add(double(timer.nsecsElapsed()) / 1e6);
                if (status != 200)
                    QTextStream(stderr) << "  REST answered " << status << " for " << query.label << Qt::endl;
            }
        }
        mixDirect.merge(direct);
        mixServer.merge(viaServer);
        if (letter && query.text == QLatin1String("s"))
            *letter = direct;
        out << QStringLiteral("  %1 %2   %3 / %4   %5")
                   .arg(query.label, -30).arg(matches, 8)
                   .arg(direct.percentile(50), 8, 'f', 2).arg(direct.percentile(99), 8, 'f', 2)
                   .arg(http ? QStringLiteral("%1 / %2").arg(viaServer.percentile(50), 8, 'f', 2)
                                   .arg(viaServer.percentile(99), 8, 'f', 2) : QString())
            << Qt::endl;
    }
    out << QStringLiteral("  %1 %2   %3 / %4   %5")
               .arg("all queries", -30).arg("", 8)
               .arg(mixDirect.percentile(50), 8, 'f', 2).arg(mixDirect.percentile(99), 8, 'f', 2)
               .arg(http ? QStringLiteral("%1 / %2").arg(mixServer.percentile(50), 8, 'f', 2)
                               .arg(mixServer.percentile(99), 8, 'f', 2) : QString())
        << Qt::endl;
    return mixDirect;
}

// p50 and p99 of `stats` beside a baseline p99 and the goal (p99 <= 30 ms).
void printAgainst(const QString &label, const LatencyStats &stats, double baseline, const QString &baselineNote)
{
    const double p99 = stats.percentile(99);
    out << QStringLiteral("  %1 p50 %2 ms, p99 %3 ms   baseline %4 ms%5 (%6x less), goal p99 <= 30 ms: %7")
               .arg(label, -16).arg(stats.percentile(50), 0, 'f', 2).arg(p99, 0, 'f', 2).arg(baseline).arg(baselineNote)
               .arg(baseline / p99, 0, 'f', 1).arg(p99 <= 30 ? "met" : "not met")
        << Qt::endl;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray dbUrl = qgetenv("ZENTU_BENCH_DB_URL");
    if (dbUrl.isEmpty()) {
        QTextStream(stderr) << "set ZENTU_BENCH_DB_URL (see bench/run-search.sh)" << Qt::endl;
        return 2;
    }
    std::optional<Server> server;
    if (!qEnvironmentVariableIsEmpty("ZENTU_BENCH_URL"))
        server = Server{QUrl(qEnvironmentVariable("ZENTU_BENCH_URL")), qgetenv("ZENTU_BENCH_KEY"),
                        qgetenv("ZENTU_BENCH_JWT_SECRET")};
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 100;
    QList<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes << qMax(1, atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    try {
        PgConnection admin(dbUrl);
        for (const int size : sizes) {
            QElapsedTimer seeding;
            seeding.start();
            const Shop shop = seed(admin, size);
            out << Qt::endl << "bench_search: " << size << " items (seeded in " << QString::number(seconds(seeding), 'f', 1)
                << " s), " << runs << " calls per query, pages of 50" << Qt::endl;
            const QList<Query> queries = queriesFor(admin, shop);
            LatencyStats oneLetter;
            const LatencyStats mix = measureQueries(dbUrl, server, shop, queries, runs, &oneLetter);
            if (size == 100000) {
                printAgainst("mix (libpq)", mix, 90, QString());
                printAgainst("one letter \"s\"", oneLetter, 74, QString());
            }
            printPlans(dbUrl, shop, queries);
        }

        if (sizes.contains(100000)) {
            QElapsedTimer seeding;
            seeding.start();
            const Shop shop = seed(admin, 100000, deepBrandExpression());
            out << Qt::endl << "bench_search: 100000 items of " << kDeepBrands.size()
                << " brands, each in 3,300 to 22,000 of them (seeded in " << QString::number(seconds(seeding), 'f', 1)
                << " s), searched by brand, " << runs << " calls per query, pages of 50" << Qt::endl;
            QList<Query> brands;
            for (const auto &[name, count] : kDeepBrands)
                brands.append({QStringLiteral("brand \"%1\"").arg(name.toLower()), name.toLower()});
            const LatencyStats mix = measureQueries(dbUrl, server, shop, brands, runs);
            // Before, such a page came from a walk of the name order from its first name.
            printAgainst("brands (libpq)", mix, 360, QStringLiteral(" when walked"));
            printPlans(dbUrl, shop, {brands.first(), brands.last()});
        }
    } catch (const PgError &error) {
        QTextStream(stderr) << "bench_search: " << error.message << Qt::endl;
        return 1;
    }
    return 0;
}
