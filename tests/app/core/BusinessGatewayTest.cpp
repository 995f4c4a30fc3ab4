// The business-scoped call rule against the real local server, with fixture functions made for
// this run. Each function counts its calls in sequences, which a failed call does not roll back.
// (The server itself may run a call twice when the catalogue changed meanwhile, so only the calls
// the rule must not repeat are counted exactly.)
#include "BackendClient.h"
#include "TestBackend.h"
#include "services/core/BusinessScopedRpc.h"
#include "services/ledger/AccountsLedgerService.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include "AwaitTask.h"
#include <gtest/gtest.h>

TEST(AccountsLedgerService, MissingBusinessScopedRpcCodes)
{
    const struct {
        const char *code;
        bool missing;
    } cases[] = {{"PGRST202", true}, {"42883", true}, {"42501", false}, {"PGRST116", false},
                 {"P0001", false},   {"", false},     {"pgrst202", false}};
    for (const auto &c : cases)
        EXPECT_EQ(AccountsLedgerService::_isMissingBusinessScopedRpc(BackendError(400, c.code, "x")), c.missing)
            << c.code;
}

namespace {

class BusinessScopedRpcTest : public ::testing::Test {
protected:
    static inline QString suffix;

    static void SetUpTestSuite()
    {
        if (!TestBackend::available())
            return;
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        auto db = TestBackend::admin();
        QByteArray sql = R"SQL(
            CREATE SEQUENCE public.zt_calls_old_S;
            CREATE SEQUENCE public.zt_calls_gone_scoped_S;
            CREATE SEQUENCE public.zt_calls_gone_plain_S;
            CREATE SEQUENCE public.zt_calls_denied_scoped_S;
            CREATE SEQUENCE public.zt_calls_denied_plain_S;
            CREATE SEQUENCE public.zt_calls_scoped_S;
            -- Knows only the signature without p_business_id.
            CREATE FUNCTION public.zt_old_only_S(p_amount numeric) RETURNS jsonb
              LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
            BEGIN
              PERFORM nextval('public.zt_calls_old_S');
              RETURN jsonb_build_object('answered_by', 'old', 'amount', p_amount);
            END $$;
            -- Reports "no such function" (42883) whenever a business id is passed.
            CREATE FUNCTION public.zt_gone_S(p_amount numeric, p_business_id uuid DEFAULT NULL) RETURNS jsonb
              LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
            BEGIN
              IF p_business_id IS NOT NULL THEN
                PERFORM nextval('public.zt_calls_gone_scoped_S');
                RAISE EXCEPTION 'function zt_gone(numeric, uuid) does not exist' USING ERRCODE = '42883';
              END IF;
              PERFORM nextval('public.zt_calls_gone_plain_S');
              RETURN jsonb_build_object('answered_by', 'old', 'amount', p_amount);
            END $$;
            -- Refuses with a permission error; a second call without the id would succeed.
            CREATE FUNCTION public.zt_denied_S(p_amount numeric, p_business_id uuid DEFAULT NULL) RETURNS jsonb
              LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
            BEGIN
              IF p_business_id IS NOT NULL THEN
                PERFORM nextval('public.zt_calls_denied_scoped_S');
                RAISE EXCEPTION 'Not a member of this business' USING ERRCODE = '42501';
              END IF;
              PERFORM nextval('public.zt_calls_denied_plain_S');
              RETURN jsonb_build_object('answered_by', 'second call');
            END $$;
            -- Answers the business id it was given.
            CREATE FUNCTION public.zt_scoped_S(p_amount numeric, p_business_id uuid DEFAULT NULL) RETURNS jsonb
              LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
            BEGIN
              PERFORM nextval('public.zt_calls_scoped_S');
              RETURN jsonb_build_object('business', p_business_id, 'amount', p_amount);
            END $$;
            NOTIFY pgrst, 'reload schema';
        )SQL";
        db->execScript(sql.replace("_S", "_" + suffix.toLatin1()));
    }

    // The fixtures go again, so no other test meets functions it does not know.
    static void TearDownTestSuite()
    {
        if (!TestBackend::available() || suffix.isEmpty())
            return;
        QByteArray sql = R"SQL(
            DROP FUNCTION IF EXISTS public.zt_old_only_S(numeric);
            DROP FUNCTION IF EXISTS public.zt_gone_S(numeric, uuid);
            DROP FUNCTION IF EXISTS public.zt_denied_S(numeric, uuid);
            DROP FUNCTION IF EXISTS public.zt_scoped_S(numeric, uuid);
            DROP SEQUENCE IF EXISTS public.zt_calls_old_S, public.zt_calls_gone_scoped_S, public.zt_calls_gone_plain_S,
              public.zt_calls_denied_scoped_S, public.zt_calls_denied_plain_S, public.zt_calls_scoped_S;
        )SQL";
        TestBackend::admin()->execScript(sql.replace("_S", "_" + suffix.toLatin1()));
    }

    void SetUp() override
    {
        ZENTU_REQUIRE_BACKEND();
        ASSERT_TRUE(prefs.isValid());
        BackendOptions options;
        options.settingsFile = prefs.filePath(QStringLiteral("prefs.ini"));
        BackendClient::initialize(TestBackend::url(), QString::fromLatin1(TestBackend::publishableKey()), options);
    }
    void TearDown() override { BackendClient::shutdown(); }

    static QString fn(const char *name) { return QStringLiteral("zt_%1_%2").arg(QLatin1String(name), suffix); }
    static qint64 calls(const char *name)
    {
        const PgResult row = TestBackend::admin()->exec(
            QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM public.zt_calls_%1_%2")
                .arg(QLatin1String(name), suffix)
                .toUtf8());
        return row.text(0, 0).toLongLong();
    }

    QTemporaryDir prefs;
    const QString business = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject params{{"p_amount", 250.5}};
};

} // namespace

TEST_F(BusinessScopedRpcTest, MissingSignatureIsCalledOnceMoreWithoutTheBusinessId)
{
    // "PGRST202": the REST layer finds no function with p_business_id.
    const QJsonValue answer = awaitTask(BusinessScopedRpc::callForBusiness(business, fn("old_only"), params));
    EXPECT_EQ(answer.toObject(), (QJsonObject{{"answered_by", "old"}, {"amount", 250.5}}));
    EXPECT_EQ(calls("old"), 1);

    // "42883" raised by the database itself.
    const QJsonValue second = awaitTask(BusinessScopedRpc::callForBusiness(business, fn("gone"), params));
    EXPECT_EQ(second.toObject().value("answered_by"), QJsonValue("old"));
    EXPECT_GE(calls("gone_scoped"), 1);
    EXPECT_EQ(calls("gone_plain"), 1) << "exactly one call without the business id";
}

TEST_F(BusinessScopedRpcTest, AnyOtherFailurePassesOnWithoutASecondCall)
{
    try {
        awaitTask(BusinessScopedRpc::callForBusiness(business, fn("denied"), params));
        FAIL() << "the permission error must reach the caller";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("42501"));
        EXPECT_EQ(error.message(), QStringLiteral("Not a member of this business"));
    }
    EXPECT_EQ(calls("denied_scoped"), 1);
    EXPECT_EQ(calls("denied_plain"), 0) << "no second call";
}

TEST_F(BusinessScopedRpcTest, ActiveBusinessIsSentAndNoBusinessMeansOnePlainCall)
{
    const QJsonValue scoped = awaitTask(BusinessScopedRpc::callForBusiness(business, fn("scoped"), params));
    EXPECT_EQ(scoped.toObject().value("business").toString(), business);
    EXPECT_EQ(calls("scoped"), 1);

    const QJsonValue plain = awaitTask(BusinessScopedRpc::callForBusiness(QString(), fn("scoped"), params));
    EXPECT_TRUE(plain.toObject().value("business").isNull());
    EXPECT_EQ(plain.toObject().value("amount").toDouble(), 250.5);
    EXPECT_EQ(calls("scoped"), 2);

    // Through the start-up's business context, which holds no business yet.
    awaitTask(BusinessScopedRpc::call(fn("scoped"), params));
    EXPECT_EQ(calls("scoped"), 3);
}

TEST_F(BusinessScopedRpcTest, TypedRepliesAreChecked)
{
    EXPECT_THROW(awaitTask(BusinessScopedRpc::callAs<QJsonArray>(fn("scoped"), params)), ReplyTypeError);
    EXPECT_NO_THROW(awaitTask(BusinessScopedRpc::callAs<QJsonObject>(fn("scoped"), params)));
}
