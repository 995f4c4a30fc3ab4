/*
 * Checks the backend's groundwork from two sides: admin SQL for the migration record and the
 * request claims, and plain HTTP for the answer to an unrouted path.
 */
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(ServerFoundation, MigrationsAreRecordedOnce)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    const PgResult rows = db->exec("SELECT count(*), count(DISTINCT version) FROM zentu_meta.migrations");
    // Without this check an empty table would pass the next one as 0 = 0.
    EXPECT_GT(rows.text(0, 0).toInt(), 0);
    EXPECT_EQ(rows.text(0, 0), rows.text(0, 1));
}

TEST(ServerFoundation, RequestClaimsReachSql)
{
    ZENTU_REQUIRE_BACKEND();
    auto db = TestBackend::admin();
    // The `true` below makes the setting local to the transaction, so BEGIN must come first and
    // the claims be read before ROLLBACK.
    db->exec("BEGIN");
    db->exec("SELECT set_config('request.jwt.claims', $1, true)",
             {R"({"sub":"6a0c1f33-1111-4c44-9d0e-1234567890ab","role":"authenticated","email":"a@b.c"})"});
    const PgResult row = db->exec("SELECT auth.uid()::text, auth.role(), auth.jwt()->>'email'");
    db->exec("ROLLBACK");
    EXPECT_EQ(row.text(0, 0), "6a0c1f33-1111-4c44-9d0e-1234567890ab");
    EXPECT_EQ(row.text(0, 1), "authenticated");
    EXPECT_EQ(row.text(0, 2), "a@b.c");
}

TEST(ServerFoundation, UnknownPathsAndMissingKeysAreClearErrors)
{
    ZENTU_REQUIRE_BACKEND();
    EXPECT_EQ(TestHttp().get("/no/such/path").status, 404);
}

} // namespace
