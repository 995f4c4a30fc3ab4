// The SQL folder builds one schema whatever the path: a database created now, and one that an
// older release left (migrations up to a middle one, with rows in it) and that then starts with
// this release, come out the same in the catalogue; the functions, views, triggers and policies
// applied again at a later start change nothing and keep every row.

#include "Migrations.h"
#include "SchemaCatalogue.h"
#include "ScratchDatabase.h"
#include "TestBackend.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString one(PgConnection &db, const QByteArray &sql)
{
    return db.exec(sql).text(0, 0);
}

void expectSameSchema(const QStringList &left, const QStringList &right)
{
    const QStringList differences = catalogueDifferences(left, right);
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    EXPECT_GT(left.size(), 1000) << "the catalogue reads too little to compare";
}

// What a release before the money and business-name repairs left: a credit invoice of 100 with a
// payment typed as 33.335, a balance written with four decimals, a business renamed in its
// profile only, and the posting functions of that time.
void putOlderRows(PgConnection &db)
{
    db.exec("INSERT INTO auth.users (id, email) VALUES ('00000000-0000-4000-8000-000000000001', 'owner@shop.test')");
    db.exec("INSERT INTO public.businesses (id, owner_id, name, business_name)"
            " VALUES ('00000000-0000-4000-8000-0000000000b1', '00000000-0000-4000-8000-000000000001',"
            " 'Old Name', 'Old Name')");
    db.exec("INSERT INTO public.business_profiles (business_id, business_name)"
            " VALUES ('00000000-0000-4000-8000-0000000000b1', 'Sharma Stores')");
    db.exec("INSERT INTO public.account_balances (business_id, account_type, balance)"
            " VALUES ('00000000-0000-4000-8000-0000000000b1', 'cash', 10.5000)");
    db.exec("INSERT INTO public.invoices (id, business_id, invoice_number, payment_mode, payment_status,"
            " grand_total, paid_amount, due_amount)"
            " VALUES (1, '00000000-0000-4000-8000-0000000000b1', 'INV-1', 'credit', 'partial', 100, 33.335, 66.665)");
    db.exec("INSERT INTO public.invoice_payments (id, invoice_id, business_id, amount, is_initial)"
            " VALUES (1, 1, '00000000-0000-4000-8000-0000000000b1', 33.335, true)");
    // Functions of that release that later ones replaced: the migrations drop them.
    db.exec("CREATE FUNCTION public.invoice_post(p_business_id uuid, p_invoice_id bigint) RETURNS void"
            " LANGUAGE sql AS 'SELECT NULL'");
    db.exec("CREATE FUNCTION public.purchase_post(p_business_id uuid, p_bill_id bigint) RETURNS void"
            " LANGUAGE sql AS 'SELECT NULL'");
}

TEST(SchemaUpgrade, DatabaseOfAnOlderReleaseStartsWithTheSameSchemaAndKeepsItsRows)
{
    ZENTU_REQUIRE_BACKEND();
    ScratchDatabase fresh("fresh");
    ScratchDatabase older("older");
    const QString sql = ScratchDatabase::sqlDir();

    Migrations::apply(fresh.connection(), sql);

    const QStringList firstPart = Migrations::applyUpTo(older.connection(), sql, "0200");
    ASSERT_FALSE(firstPart.isEmpty());
    ASSERT_TRUE(firstPart.last().startsWith("0183")) << firstPart.last().toStdString();
    putOlderRows(older.connection());
    const QStringList rest = Migrations::apply(older.connection(), sql);
    ASSERT_FALSE(rest.isEmpty());
    EXPECT_TRUE(rest.first().startsWith("0210")) << rest.first().toStdString();

    expectSameSchema(schemaCatalogue(fresh.connection()), schemaCatalogue(older.connection()));

    PgConnection &db = older.connection();
    EXPECT_EQ(one(db, "SELECT count(*) FROM auth.users"), "1");
    EXPECT_EQ(one(db, "SELECT amount FROM public.invoice_payments WHERE id = 1"), "33.34");
    EXPECT_EQ(one(db, "SELECT concat_ws(' ', payment_status, paid_amount, due_amount) FROM public.invoices WHERE id = 1"),
              "partial 33.34 66.66");
    EXPECT_EQ(one(db, "SELECT balance FROM public.account_balances WHERE account_type = 'cash'"), "10.50");
    EXPECT_EQ(one(db, "SELECT name FROM public.businesses"), "Sharma Stores");
}

TEST(SchemaUpgrade, FunctionsAppliedAgainChangeNothingAndKeepRows)
{
    ZENTU_REQUIRE_BACKEND();
    ScratchDatabase database("again");
    PgConnection &db = database.connection();
    const QString sql = ScratchDatabase::sqlDir();
    Migrations::apply(db, sql);
    db.exec("INSERT INTO auth.users (id, email) VALUES ('00000000-0000-4000-8000-000000000002', 'again@shop.test')");
    db.exec("INSERT INTO public.businesses (id, owner_id, name)"
            " VALUES ('00000000-0000-4000-8000-0000000000b2', '00000000-0000-4000-8000-000000000002', 'Again Stores')");
    const QString rowsBefore = one(db, "SELECT (SELECT count(*) FROM public.business_profiles) || ' '"
                                       " || (SELECT count(*) FROM public.account_balances) || ' '"
                                       " || (SELECT count(*) FROM public.business_memberships)");
    ASSERT_NE(rowsBefore, "0 0 0") << "the business's own rows were not made";
    const QStringList before = schemaCatalogue(db);

    // A start with nothing new replaces nothing (and so locks no table); applying the domain
    // files again replaces everything they define with the same.
    const QByteArray replaced = "SELECT (SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_policy) || ' '"
                                " || (SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_trigger)";
    const QString objects = one(db, replaced);
    EXPECT_TRUE(Migrations::apply(db, sql).isEmpty()) << "nothing is left to migrate";
    EXPECT_EQ(one(db, replaced), objects);
    EXPECT_EQ(Migrations::applyDomains(db, sql).size(), QDir(sql + "/domains").entryList({"*.sql"}).size());
    EXPECT_NE(one(db, replaced), objects);

    expectSameSchema(before, schemaCatalogue(db));
    EXPECT_EQ(one(db, "SELECT (SELECT count(*) FROM public.business_profiles) || ' '"
                      " || (SELECT count(*) FROM public.account_balances) || ' '"
                      " || (SELECT count(*) FROM public.business_memberships)"),
              rowsBefore);
    EXPECT_EQ(one(db, "SELECT name FROM public.businesses"), "Again Stores");
}

// A failing domain file leaves the database as it was: the files apply as one transaction.
TEST(SchemaUpgrade, AFailingDomainFileChangesNothing)
{
    ZENTU_REQUIRE_BACKEND();
    ScratchDatabase database("broken");
    PgConnection &db = database.connection();
    const QString sql = ScratchDatabase::sqlDir();
    Migrations::apply(db, sql);
    const QStringList before = schemaCatalogue(db);

    // A copy of the folder whose last domain file drops a policy and then fails.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    QDir source(sql);
    ASSERT_TRUE(QDir(copy.path()).mkdir("domains"));
    for (const QString &name : source.entryList({"*.sql"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), copy.filePath(name)));
    for (const QString &name : QDir(source.filePath("domains")).entryList({"*.sql"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath("domains/" + name), copy.filePath("domains/" + name)));
    QFile broken(copy.filePath("domains/99_broken.sql"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("DROP POLICY items_read ON public.items;\nSELECT public.no_such_function();\n");
    broken.close();

    try {
        Migrations::apply(db, copy.path());
        FAIL() << "a failing domain file was reported as applied";
    } catch (const PgError &error) {
        EXPECT_TRUE(error.message.contains("domains/99_broken.sql")) << error.message.toStdString();
    }
    expectSameSchema(before, schemaCatalogue(db));
}

// Each function, trigger and policy is written in one place: a domain file. The migrations keep
// only the functions their own tables are made with (column defaults, checks, index
// expressions, the check added to every numeric column).
TEST(SchemaUpgrade, MigrationsDoNotWriteFunctionsTriggersOrPolicies)
{
    static const QRegularExpression stateless(
        QStringLiteral("^\\s*(CREATE\\s+(OR\\s+REPLACE\\s+)?(FUNCTION|TRIGGER|VIEW|POLICY)|ALTER\\s+POLICY)\\s+([\\w.]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QStringList tableFunctions = {"auth.jwt", "auth.uid", "auth.role", "auth.email", "public.account_types",
                                        "public.search_word_starts", "public.is_finite_number",
                                        "public.refuse_non_finite_numbers", "public.refuse_non_finite_numbers_after_ddl"};
    const QDir dir(ScratchDatabase::sqlDir());
    QStringList written;
    for (const QString &name : dir.entryList({"[0-9][0-9][0-9][0-9]_*.sql"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = stateless.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(3).compare("FUNCTION", Qt::CaseInsensitive) == 0
                && tableFunctions.contains(match.captured(4).toLower()))
                continue;
            written << name + ": " + match.captured(0).simplified();
        }
    }
    EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();

    static const QRegularExpression function(
        QStringLiteral("^\\s*CREATE\\s+(?:OR\\s+REPLACE\\s+)?FUNCTION\\s+([\\w.]+\\s*\\([^)]*\\))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QStringList seen;
    QStringList twice;
    const QDir domains(dir.filePath("domains"));
    for (const QString &name : domains.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        QFile file(domains.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = function.globalMatch(text); it.hasNext();) {
            const QString signature = it.next().captured(1).simplified();
            if (seen.contains(signature))
                twice << name + ": " + signature;
            seen << signature;
        }
    }
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_TRUE(twice.isEmpty()) << twice.join('\n').toStdString();
}

} // namespace
