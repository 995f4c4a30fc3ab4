// Amounts and quantities are finite numbers wherever they enter: NaN, the infinities and
// numbers beyond a double are refused with a 400 on every path, and nothing is written.
#include "../business/BusinessWorld.h"
#include "../items/ItemsClient.h"
#include "Catalogue.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The first column of every row as text, in row order, so that a failed comparison can print the
// offending names.
QStringList column(const PgResult &rows)
{
    QStringList values;
    for (int i = 0; i < rows.rows(); ++i)
        values << rows.text(i, 0);
    return values;
}

// The rule lives in the database, so it holds for tables added later too.
TEST(FiniteNumbers, EveryNumberColumnOfTheApplicationRefusesNonFiniteValues)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    // A template for both queries below: arg() replaces only %1 with the type condition, while the
    // %s marks stay for SQL's format() and $1 stays a bound parameter.
    const char *columns = R"SQL(
        SELECT format('%s.%s', c.oid::regclass, a.attname)
          FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
          JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid
         WHERE n.nspname || '.' || c.relname = ANY ($1::text[]) AND a.attnum > 0 AND NOT a.attisdropped
           AND %1 ORDER BY 1)SQL";
    // typbasetype also catches domains over numeric. conkey must equal exactly this one column, so
    // a check spanning two columns does not count as its guard.
    const QByteArray unchecked = QString(columns).arg(
        "(a.atttypid = 'numeric'::regtype OR t.typbasetype = 'numeric'::regtype) "
        "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'c' "
        "                  AND k.conkey = ARRAY[a.attnum] AND pg_get_constraintdef(k.oid) LIKE '%is_finite_number(%')").toUtf8();
    const QList<PgParam> tables{applicationTablesArray()};
    // With an empty table list both queries would find nothing and pass, so first make sure the
    // migrations were really read.
    ASSERT_TRUE(applicationTables().contains("public.items"));
    EXPECT_EQ(column(db->exec(unchecked, tables)).join(", ").toStdString(), "")
        << "numeric columns without the check: SELECT public.refuse_non_finite_numbers('<table>') adds it";
    // Floating point holds NaN and infinities too, and is not exact for money.
    const QByteArray floats = QString(columns).arg(
        "(a.atttypid IN ('real'::regtype, 'double precision'::regtype) "
        " OR t.typbasetype IN ('real'::regtype, 'double precision'::regtype))").toUtf8();
    EXPECT_EQ(column(db->exec(floats, tables)).join(", ").toStdString(), "");
}

// A table or column a later migration adds gets the check without asking for it, and a table's
// own narrower check does not stop it.
TEST(FiniteNumbers, TablesAndColumnsAddedLaterRefuseThemToo)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    // The time in milliseconds keeps the name apart from those of other runs on the same database.
    const QByteArray table = "public.finite_probe_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // Everything up to the final ROLLBACK is one transaction, so the probe table is never left
    // behind.
    db->exec("BEGIN");
    // The own check of amount already refuses NaN, which PostgreSQL sorts above every number, but
    // lets -Infinity and 1e400 through: those two cases pass only if the general check was added
    // beside it.
    db->exec("CREATE TABLE " + table + " (id int PRIMARY KEY, amount numeric CHECK (amount < 'Infinity'), rate numeric(5, 2), "
             "label text)");
    // Added by a separate statement, so that ALTER TABLE is tried as well as CREATE TABLE.
    db->exec("ALTER TABLE " + table + " ADD COLUMN quantity numeric NOT NULL DEFAULT 0");
    struct Case {
        const char *column;
        const char *value;
    };
    // 1e400 and -1e309 are ordinary finite values to numeric, but lie beyond the largest double,
    // about 1.8e308. For rate only NaN is tried, because numeric(5, 2) refuses an infinity by its
    // precision before any check is reached.
    const Case cases[] = {
        {"amount", "NaN"}, {"amount", "-Infinity"}, {"amount", "1e400"},
        {"rate", "NaN"}, {"quantity", "Infinity"}, {"quantity", "-1e309"},
    };
    for (const Case &c : cases) {
        // A failed statement aborts the whole transaction. Rolling back to the savepoint makes it
        // usable again, and also removes a row that was wrongly stored, so id 1 is free for the
        // next case.
        db->exec("SAVEPOINT probe");
        try {
            db->exec("INSERT INTO " + table + " (id, " + c.column + ") VALUES (1, $1::numeric)", {QByteArray(c.value)});
            ADD_FAILURE() << c.column << " = " << c.value << " stored";
        } catch (const PgError &error) {
            // 23514 is a check violation; any other state would mean the insert failed for a
            // different reason.
            EXPECT_EQ(error.sqlState, "23514") << c.column << " = " << c.value << ": " << error.message.toStdString();
        }
        db->exec("ROLLBACK TO SAVEPOINT probe");
    }
    // Large finite values must still go in: 1e300 fits a double and 999.99 is the most numeric(5,
    // 2) holds. A refusal throws PgError here, outside any try, and fails the test.
    db->exec("INSERT INTO " + table + " (id, amount, rate, quantity) VALUES (1, 1e300, 999.99, -1e300)");
    db->exec("ROLLBACK");
}

// Gives each test a business with one stocked item, and sends changes to it both ways a client
// can: straight to the table and through a function.
class FiniteNumbersPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        w = BusinessWorld::make();
        owner.emplace(w.ownerA, w.businessA);
        item = owner->addOk(itemPayload("Brass Lamp", {{"purchase_price", 100.0}, {"sell_price", 150.0}, {"stock", 4.0}}));
    }
    TestReply patchItem(const QByteArray &body) const
    {
        // The body is raw JSON text, so a case controls exactly what is sent. With return=minimal
        // a successful update answers 204 and no row.
        return owner->rest("PATCH", QStringLiteral("items?id=eq.%1").arg(item), body, "return=minimal");
    }
    // Takes QJsonValue and not double because JSON has no literal for NaN or the infinities: they
    // travel as strings such as "NaN". A default QJsonValue() sends null for the unit cost.
    TestReply adjust(const QJsonValue &delta, const QJsonValue &unitCost) const
    {
        return owner->rpc("adjust_item_stock_secure", {{"p_item_id", item}, {"p_quantity_delta", delta},
                                                       {"p_purchase_price", unitCost}, {"p_reason", "manual_adjustment"}});
    }

    BusinessWorld w;
    // Optional because the client needs the ids of a world that exists only once SetUp has made
    // it.
    std::optional<ItemsClient> owner;
    qint64 item = 0;
};

TEST_F(FiniteNumbersPaths, AreRefusedWithA400AndNothingIsWritten)
{
    const QByteArray business = w.businessA.toUtf8();
    struct Case {
        const char *path;
        std::function<TestReply()> send;
        const char *code;    // 23514: a column's check; 22023: a function's own refusal
    };
    // The requests are lambdas, so nothing is sent until the loop runs, after the state to compare
    // with has been read. In the case with 1e200 twice both inputs fit a double and only their
    // product does not.
    const Case cases[] = {
        {"table update, NaN", [&] { return patchItem(R"({"sell_price": "NaN"})"); }, "23514"},
        {"table update, Infinity", [&] { return patchItem(R"({"purchase_price": "Infinity"})"); }, "23514"},
        {"table update, -Infinity", [&] { return patchItem(R"({"sell_price": "-Infinity"})"); }, "22023"},
        {"table insert", [&] {
             // The raw string is closed and reopened around the business id to splice it into the
             // JSON.
             return owner->rest("POST", "items", R"({"business_id": ")" + business + R"(", "name": "Lamp", "sell_price": "Infinity"})",
                                "return=minimal");
         }, "23514"},
        {"table insert, tax rate", [&] {
             return owner->rest("POST", "tax_rates", R"({"business_id": ")" + business + R"(", "name": "GST", "total_rate": "NaN"})");
         }, "23514"},
        {"function parameter, quantity NaN", [&] { return adjust("NaN", QJsonValue()); }, "23514"},
        {"function parameter, quantity Infinity", [&] { return adjust("Infinity", QJsonValue()); }, "23514"},
        {"function parameter, unit cost Infinity", [&] { return adjust(2.0, "Infinity"); }, "23514"},
        {"function parameter, unit cost NaN", [&] { return adjust(2.0, "NaN"); }, "23514"},
        {"function result beyond a double", [&] { return adjust(1e200, 1e200); }, "23514"},   // its value: 1e400
        {"function field, opening stock", [&] { return owner->add(itemPayload("Lamp", {{"stock", "NaN"}})); }, "22023"},
        {"function field, price", [&] {
             return owner->rpc("update_item_secure", {{"p_item_id", item}, {"p_item", QJsonObject{{"sell_price", "Infinity"}}}});
         }, "22023"},
    };

    // Read before the first request; the checks after the loop compare with this state.
    const QJsonObject before = owner->item(item);
    const QList<PgParam> inBusiness{business};
    // Counts only the rows of business A, so rows other tests add to their own businesses do not
    // matter. The table name is concatenated because an identifier cannot be a bound parameter.
    const auto rowsOf = [&](const char *table) {
        return BusinessWorld::count(QByteArray("SELECT count(*) FROM public.") + table + " WHERE business_id = $1", inBusiness);
    };
    const qint64 items = rowsOf("items"), batches = rowsOf("stock_batches"), adjustments = rowsOf("stock_adjustments"),
                 rates = rowsOf("tax_rates");
    for (const Case &c : cases) {
        const TestReply reply = c.send();
        EXPECT_EQ(reply.status, 400) << c.path << ": " << reply.body.toStdString();
        // The status alone is not enough, since a malformed request also answers 400; the code
        // shows which rule refused the value.
        EXPECT_EQ(reply.json().object().value("code").toString(), c.code) << c.path << ": " << reply.body.toStdString();
    }
    // Compares the whole item, so a change to any field it returns would show, while the counts
    // below catch rows added beside it.
    EXPECT_EQ(owner->item(item), before);
    EXPECT_EQ(rowsOf("items"), items);
    EXPECT_EQ(rowsOf("stock_batches"), batches);
    EXPECT_EQ(rowsOf("stock_adjustments"), adjustments);
    EXPECT_EQ(rowsOf("tax_rates"), rates);

    // The largest numbers a double holds are still numbers.
    EXPECT_EQ(patchItem(R"({"sell_price": 1e300})").status, 204);
}

} // namespace
