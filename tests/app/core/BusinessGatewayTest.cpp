// The business-scoped gateway: what it adds to requests for the active business of a fake scope
// and what each choice does without one (no backend needed), which services take the business
// from it, and the retrying call rule against the real local server, with fixture functions
// made for this run. Each function counts its calls in sequences, which a failed call does not
// roll back. (The server itself may run a call twice when the catalogue changed meanwhile, so
// only the calls the rule must not repeat are counted exactly.)
#include "AwaitTask.h"
#include "BackendClient.h"
#include "SignedInClient.h"
#include "TestBackend.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/core/BusinessGateway.h"
#include "services/core/BusinessScope.h"
#include "services/core/BusinessScopedRpc.h"
#include "services/core/RealtimeService.h"
#include "services/items/ItemService.h"
#include "services/ledger/AccountsLedgerService.h"
#include "services/parties/CustomerService.h"
#include "services/team/TeamService.h"
#include "utils/AppException.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString businessB = QStringLiteral("b0000000-0000-4000-8000-00000000000b");
const QString userU = QStringLiteral("a0000000-0000-4000-8000-00000000000a");

// A backend client whose address answers nothing: whatever is sent fails as a network error,
// never as the gateway's refusal.
class GatewayRules : public ::testing::Test {
protected:
    // gtest calls this before it destroys the fixture, so the channels are closed while the client
    // member still exists. The service's registrations are static and would otherwise still be
    // there in the next test.
    void TearDown() override
    {
        RealtimeService::unsubscribeAll();
        TeamService::clearPersistedState();
    }
    // Gives the first query item of that name, or a marker text when there is none, which keeps a
    // missing filter apart from an empty one.
    static QString value(const QueryBuilder &query, const QString &name)
    {
        for (const auto &[key, text] : query.queryItems())
            if (key == name)
                return text;
        return QStringLiteral("<none>");
    }
    // Parses the request body as an array or an object. Text that is neither, an empty body
    // included, comes out as an empty object, so a wrong body fails the comparison.
    static QJsonValue body(const QueryBuilder &query) { return QJsonDocument::fromJson(query.body()).isArray()
                                                             ? QJsonValue(QJsonDocument::fromJson(query.body()).array())
                                                             : QJsonValue(QJsonDocument::fromJson(query.body()).object()); }
    // The refusal's text, or what else happened.
    static QString outcome(const std::function<void()> &call)
    {
        try {
            call();
            return QStringLiteral("done");
        } catch (const TypeError &) {
            return QStringLiteral("type error");
        } catch (const AppException &error) {
            return error.message();
        } catch (const BackendError &) {
            return QStringLiteral("sent");
        }
    }

    SignedInClient client{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), userU, QStringLiteral("u@x.test")};
};

} // namespace

TEST_F(GatewayRules, ActiveBusinessFiltersStampsAndAddsItsParameter)
{
    const FixedBusinessScope scope(businessB, userU);
    // Must be declared after the scope: locals are destroyed in reverse order, so the override
    // ends before the scope it was given does.
    const BusinessScope::Override use(scope);

    QueryBuilder read = BusinessGateway::from(QStringLiteral("items"));
    read.select(QStringLiteral("*"));
    EXPECT_EQ(read.method(), "GET");
    EXPECT_EQ(value(read, QStringLiteral("business_id")), QStringLiteral("eq.") + businessB);

    // A row that names another business or user is stamped over: the caller cannot choose them.
    const QJsonObject row{{"name", "Tea"}, {"business_id", "someone-else"}, {"user_id", "x"}};
    const QJsonObject written = body(BusinessGateway::insert(QStringLiteral("items"), row)).toObject();
    // Compares the whole object, so an extra or lost key fails too: "Tea" stays, "someone-else"
    // becomes businessB and "x" becomes userU.
    EXPECT_EQ(written, (QJsonObject{{"name", "Tea"}, {"business_id", businessB}, {"user_id", userU}}));
    const QJsonArray rows = body(BusinessGateway::insert(QStringLiteral("lines"), QJsonArray{row, QJsonObject()})).toArray();
    ASSERT_EQ(rows.size(), 2);
    for (const QJsonValue &each : rows)
        EXPECT_EQ(each.toObject().value("business_id"), QJsonValue(businessB));
    EXPECT_EQ(body(BusinessGateway::upsert(QStringLiteral("prefs"), row)).toObject().value("business_id"),
              QJsonValue(businessB));

    // A PATCH or DELETE changes whatever rows its filters match, so the business has to be in the
    // query and not just in the body. Without it the request would be open to rows of other
    // businesses that the signed-in user may change.
    const QueryBuilder update = BusinessGateway::update(QStringLiteral("items"), {{"name", "Chai"}});
    EXPECT_EQ(update.method(), "PATCH");
    EXPECT_EQ(value(update, QStringLiteral("business_id")), QStringLiteral("eq.") + businessB);
    const QueryBuilder remove = BusinessGateway::remove(QStringLiteral("items"));
    EXPECT_EQ(remove.method(), "DELETE");
    EXPECT_EQ(value(remove, QStringLiteral("business_id")), QStringLiteral("eq.") + businessB);

    const QJsonObject params = BusinessGateway::withBusiness({{"p_item_id", 4}, {"p_business_id", "other"}});
    EXPECT_EQ(params, (QJsonObject{{"p_item_id", 4}, {"p_business_id", businessB}}));

    // Without a signed-in user nothing names one.
    const FixedBusinessScope nobody(businessB);
    const BusinessScope::Override inner(nobody);
    EXPECT_FALSE(BusinessGateway::stamped({}).contains("user_id"));
}

TEST_F(GatewayRules, WithoutABusinessEachChoiceDoesWhatItsNameSays)
{
    const FixedBusinessScope none(QString(), userU);
    const BusinessScope::Override use(none);
    EXPECT_FALSE(BusinessGateway::hasBusiness());

    // One row for each choice that lets the request go on. Refusing is not in the table: it is
    // what the calls after the loop get by passing no choice.
    const struct {
        WithoutBusiness choice;
        const char *filter;       // business_id filter of a read
        const char *stampedId;    // business_id of an insert ("" none)
    } cases[] = {
        {WithoutBusiness::Unfiltered, "<none>", ""},
        {WithoutBusiness::NilBusiness, "eq.00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(value(BusinessGateway::from(QStringLiteral("t"), c.choice), QStringLiteral("business_id")), c.filter);
        const QJsonObject row = BusinessGateway::stamped({}, c.choice);
        // toString() of a missing key gives an empty string, so the Unfiltered case passes when no
        // business_id was stamped. NilBusiness writes the all-zero UUID, the same one its read
        // filters by.
        EXPECT_EQ(row.value("business_id").toString(), c.stampedId);
        EXPECT_EQ(row.value("user_id").toString(), userU);
        EXPECT_EQ(BusinessGateway::withBusiness({}, c.choice).value("p_business_id").toString(), c.stampedId);
    }

    const QString refusal = QStringLiteral("No active business selected");
    EXPECT_EQ(outcome([] { BusinessGateway::businessId(); }), refusal);
    EXPECT_EQ(outcome([] { BusinessGateway::from(QStringLiteral("t")); }), refusal);
    EXPECT_EQ(outcome([] { BusinessGateway::insert(QStringLiteral("t"), QJsonObject()); }), refusal);
    EXPECT_EQ(outcome([] { BusinessGateway::remove(QStringLiteral("t")); }), refusal);
    EXPECT_EQ(outcome([] { awaitTask(BusinessGateway::rpc(QStringLiteral("f"))); }), refusal);
    // The retrying call goes out without the parameter (and so reaches the dead address).
    EXPECT_EQ(outcome([] { awaitTask(BusinessGateway::rpcWithFallback(QStringLiteral("f"))); }), "sent");
}

// The services read the business through the gateway: a fake scope decides for them, and without
// a business each refuses before anything is sent, or goes out unfiltered where that is its rule.
TEST_F(GatewayRules, ServicesTakeTheBusinessFromTheScope)
{
    {
        const FixedBusinessScope scope(businessB, userU);
        const BusinessScope::Override use(scope);
        EXPECT_EQ(value(ItemService::_selectItems(), QStringLiteral("business_id")), QStringLiteral("eq.") + businessB);
        EXPECT_EQ(value(TaxService::_selectTaxRates(), QStringLiteral("business_id")), QStringLiteral("eq.") + businessB);
        EXPECT_EQ(TaxPrefService::_requireActiveBusinessId(), businessB);
        // One callback is registered twice on the same table, once by business_id and once by the
        // default column, user_id. Column and value are part of the channel key, so this opens two
        // channels with one listener each. They stay open after the block until TearDown.
        const auto onChange = RealtimeService::callback([] {});
        RealtimeService::subscribe(QStringLiteral("items"), onChange, QStringLiteral("business_id"));
        RealtimeService::subscribe(QStringLiteral("items"), onChange);
        EXPECT_EQ(RealtimeService::openChannelKeys().size(), 2);
        EXPECT_EQ(RealtimeService::listenerCount(RealtimeService::channelKey("items", "business_id", businessB)), 1);
        EXPECT_EQ(RealtimeService::listenerCount(RealtimeService::channelKey("items", "user_id", userU)), 1);
    }

    const FixedBusinessScope none(QString(), userU);
    const BusinessScope::Override use(none);
    const QString refusal = QStringLiteral("No active business selected");
    // Each case runs a whole service call and names how it must end. The refusal text means the
    // gateway stopped it, "sent" that it got as far as the dead address, and "done" only that it
    // returned without throwing.
    const struct {
        const char *call;
        std::function<void()> run;
        QString expected;
    } cases[] = {
        {"items", [] { awaitTask(ItemService::getItems()); }, refusal},
        {"adjust stock", [] { awaitTask(ItemService::adjustStock(1, 2, std::nullopt, "r", "")); }, refusal},
        {"item update", [] { Item item; item.id = 3; awaitTask(ItemService::updateItem(item)); }, refusal},
        {"tax rates", [] { awaitTask(TaxService::getTaxRates()); }, refusal},
        {"tax template", [] { awaitTask(TaxService::addTaxRate("gst", 18)); }, refusal},
        {"tax delete", [] { awaitTask(TaxService::deleteTaxRate(7)); }, refusal},
        {"tax switch", [] { awaitTask(TaxPrefService::isTaxEnabled()); }, refusal},
        {"profile save", [] { awaitTask(BusinessProfileService::saveProfile(BusinessProfile())); }, refusal},
        {"profile read", [] { awaitTask(BusinessProfileService::getProfile()); }, "done"},
        {"team members", [] { awaitTask(TeamService::getTeamMembers()); }, "done"},
        {"customers", [] { awaitTask(CustomerService::getCustomersPaginated(50, "")); }, "sent"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome(c.run), c.expected) << c.call;
}

TEST_F(GatewayRules, OverridesNestAndEndWithTheirScope)
{
    EXPECT_EQ(&BusinessScope::current(), &BusinessScope::live());
    const FixedBusinessScope outer(QStringLiteral("outer")), inner(QStringLiteral("inner"));
    {
        const BusinessScope::Override first(outer);
        {
            // The end of an override brings back the one before it, not the live scope: after this
            // block the active id is "outer" again, and only the end of the enclosing block
            // returns to live.
            const BusinessScope::Override second(inner);
            EXPECT_EQ(BusinessGateway::activeBusinessId(), "inner");
        }
        EXPECT_EQ(BusinessGateway::activeBusinessId(), "outer");
    }
    EXPECT_EQ(&BusinessScope::current(), &BusinessScope::live());
    EXPECT_EQ(BusinessGateway::activeBusinessId(), TeamService::activeBusinessId());
}

TEST(AccountsLedgerService, MissingBusinessScopedRpcCodes)
{
    // The status is 400 in every case, so the code alone decides. PGRST202 comes from the REST
    // layer and 42883 from the database, both for a function not found with the given arguments.
    // The comparison is exact, as the lower-case pgrst202 shows.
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

// Fixture for the tests that need the running server. The SQL functions and their counters are
// created once for the suite, while the client, its settings directory and the business id are new
// for each test.
class BusinessScopedRpcTest : public ::testing::Test {
protected:
    static inline QString suffix;

    static void SetUpTestSuite()
    {
        if (!TestBackend::available())
            return;
        // Ten hex digits of a new UUID keep runs that share a database apart. They are lower case,
        // so the names survive PostgreSQL's folding of unquoted identifiers. An empty suffix tells
        // the teardown that nothing was created.
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        auto db = TestBackend::admin();
        // Each nextval stands before the RAISE or RETURN, so a call that fails is counted as well.
        // SECURITY DEFINER runs the bodies with their owner's rights, so the calling role needs no
        // grant on the sequences. DEFAULT NULL lets one function be called with and without the
        // id. The closing NOTIFY makes PostgREST reload its schema cache, which may not hold the
        // new functions yet.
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
        // The replace is case-sensitive: with suffix 1a2b3c4d5e, zt_gone_S becomes
        // zt_gone_1a2b3c4d5e, while lower-case parts such as _scoped stay. SQL added above must
        // not hold "_S" for anything else.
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
        // The settings go to a file in this test's temporary directory, so what the client stores
        // there does not reach the next test.
        options.settingsFile = prefs.filePath(QStringLiteral("prefs.ini"));
        BackendClient::initialize(TestBackend::url(), QString::fromLatin1(TestBackend::publishableKey()), options);
    }
    // Runs before the members are destroyed, so the client is shut down while the directory with
    // its settings file is still there.
    void TearDown() override { BackendClient::shutdown(); }

    static QString fn(const char *name) { return QStringLiteral("zt_%1_%2").arg(QLatin1String(name), suffix); }
    // Reads how often a counter was advanced. A new sequence has last_value 1 with is_called
    // false, and after the first nextval still 1 but with is_called true. The CASE turns this into
    // 0, then 1, then 2; last_value alone could not tell no call from one.
    static qint64 calls(const char *name)
    {
        const PgResult row = TestBackend::admin()->exec(
            QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM public.zt_calls_%1_%2")
                .arg(QLatin1String(name), suffix)
                .toUtf8());
        return row.text(0, 0).toLongLong();
    }

    QTemporaryDir prefs;
    // A random id will do because the functions do not look it up. It is written without braces,
    // which is also how PostgreSQL prints a uuid, so the echoed text can be compared as it is.
    const QString business = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject params{{"p_amount", 250.5}};
};

} // namespace

TEST_F(BusinessScopedRpcTest, MissingSignatureIsCalledOnceMoreWithoutTheBusinessId)
{
    // "PGRST202": the REST layer finds no function with p_business_id.
    const QJsonValue answer = awaitTask(BusinessScopedRpc::callForBusiness(business, fn("old_only"), params));
    EXPECT_EQ(answer.toObject(), (QJsonObject{{"answered_by", "old"}, {"amount", 250.5}}));
    // The first attempt carries p_business_id and is turned away before the function runs, so this
    // count belongs to the second attempt.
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
    // The function would have answered without the id, so a retry here would turn a refused call
    // into a successful one.
    EXPECT_EQ(calls("denied_plain"), 0) << "no second call";
}

TEST_F(BusinessScopedRpcTest, ActiveBusinessIsSentAndNoBusinessMeansOnePlainCall)
{
    const QJsonValue scoped = awaitTask(BusinessScopedRpc::callForBusiness(business, fn("scoped"), params));
    EXPECT_EQ(scoped.toObject().value("business").toString(), business);
    EXPECT_EQ(calls("scoped"), 1);

    const QJsonValue plain = awaitTask(BusinessScopedRpc::callForBusiness(QString(), fn("scoped"), params));
    // isNull() holds for a JSON null but not for a missing key, so this also shows that the
    // function answered with its business field and had no id to put there.
    EXPECT_TRUE(plain.toObject().value("business").isNull());
    EXPECT_EQ(plain.toObject().value("amount").toDouble(), 250.5);
    EXPECT_EQ(calls("scoped"), 2);

    // Through the start-up's business context, which holds no business yet.
    awaitTask(BusinessScopedRpc::call(fn("scoped"), params));
    EXPECT_EQ(calls("scoped"), 3);
}

// The gateway's two calls under a fake scope: the plain one never retries, the retrying one does.
TEST_F(BusinessScopedRpcTest, GatewayCallsSendTheScopesBusinessAndOnlyTheRetryingOneRetries)
{
    const FixedBusinessScope scope(business);
    const BusinessScope::Override use(scope);
    const QJsonValue scoped = awaitTask(BusinessGateway::rpc(fn("scoped"), params));
    EXPECT_EQ(scoped.toObject().value("business").toString(), business);

    try {
        awaitTask(BusinessGateway::rpc(fn("old_only"), params));
        FAIL() << "the plain call must not retry";
    } catch (const BackendError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("PGRST202"));
    }
    EXPECT_EQ(calls("old"), 0);
    const QJsonObject retried = awaitTask(BusinessGateway::rpcWithFallbackAs<QJsonObject>(fn("old_only"), params));
    EXPECT_EQ(retried.value("answered_by"), QJsonValue("old"));
    EXPECT_EQ(calls("old"), 1);
}

TEST_F(BusinessScopedRpcTest, TypedRepliesAreChecked)
{
    // The function returns a JSON object. Asking for an array raises an error instead of handing
    // on an empty array, but the function has already run by then, so the check does not undo a
    // call.
    EXPECT_THROW(awaitTask(BusinessScopedRpc::callAs<QJsonArray>(fn("scoped"), params)), ReplyTypeError);
    EXPECT_NO_THROW(awaitTask(BusinessScopedRpc::callAs<QJsonObject>(fn("scoped"), params)));
}
