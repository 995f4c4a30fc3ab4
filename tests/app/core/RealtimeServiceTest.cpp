// How RealtimeService shares and closes table channels. The changes themselves travel through
// the backend client's realtime socket, which the client's own tests cover.
#include "SignedInClient.h"
#include "TestBackend.h"
#include "services/core/RealtimeService.h"

#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

const QString userId = QStringLiteral("0b7e6c1d-1111-4222-8333-444455556666");

// The service is used through static functions, so registrations outlive a test that leaves some
// behind; TearDown clears them for the next one.
class RealtimeServiceTest : public ::testing::Test {
protected:
    void TearDown() override { RealtimeService::unsubscribeAll(); }
    // The tests that use this address look only at registrations and channel objects in this
    // process. They need no channel to be joined, so an address that answers nothing serves when
    // no server is running.
    static QString url() { return TestBackend::available() ? TestBackend::url() : QStringLiteral("http://127.0.0.1:9"); }
    static QString key(const QString &table) { return RealtimeService::channelKey(table, QStringLiteral("user_id"), userId); }
};

} // namespace

TEST_F(RealtimeServiceTest, CallbacksOfOneKeyShareAChannelUntilTheLastLeaves)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    // Lambdas cannot be compared with each other, so the handle returned here has to be kept: it
    // is what unsubscribe takes to find the registration.
    const auto first = RealtimeService::callback([] {});
    const auto second = RealtimeService::callback([] {});

    RealtimeService::subscribe(QStringLiteral("invoices"), first);
    RealtimeService::subscribe(QStringLiteral("invoices"), second);
    EXPECT_EQ(RealtimeService::openChannelKeys(), QList<QString>{key("invoices")});
    EXPECT_EQ(key("invoices"), QStringLiteral("invoices_user_id_") + userId);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoices")), 2);
    // Asserted before first() is called below, which must not be used on an empty list.
    ASSERT_EQ(BackendClient::instance().realtime().channels().size(), 1);
    EXPECT_EQ(BackendClient::instance().realtime().channels().first()->name(), key("invoices"));

    RealtimeService::unsubscribe(QStringLiteral("invoices"), first);
    EXPECT_EQ(RealtimeService::openChannelKeys().size(), 1) << "the second callback keeps it open";
    RealtimeService::unsubscribe(QStringLiteral("invoices"), second);
    EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
    // Checked next to the service's own keys because the two lists are separate: a key could be
    // forgotten while the client still held its channel.
    EXPECT_TRUE(BackendClient::instance().realtime().channels().isEmpty());
}

TEST_F(RealtimeServiceTest, TheSameCallbackTwiceIsRemovedOnePerUnsubscribe)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    const auto callback = RealtimeService::callback([] {});
    RealtimeService::subscribe(QStringLiteral("items"), callback);
    RealtimeService::subscribe(QStringLiteral("items"), callback);
    // Registrations are counted, not merged: the same handle twice gives 2, and one unsubscribe
    // leaves 1 and the channel open. Code that subscribes twice has to unsubscribe twice.
    EXPECT_EQ(RealtimeService::listenerCount(key("items")), 2);
    RealtimeService::unsubscribe(QStringLiteral("items"), callback);
    EXPECT_EQ(RealtimeService::listenerCount(key("items")), 1);
    EXPECT_EQ(RealtimeService::openChannelKeys().size(), 1);
}

TEST_F(RealtimeServiceTest, UnsubscribeReachesEveryKeyWithTheTablesPrefix)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    const auto callback = RealtimeService::callback([] {});
    const auto other = RealtimeService::callback([] {});
    RealtimeService::subscribe(QStringLiteral("invoice"), callback);
    RealtimeService::subscribe(QStringLiteral("invoice_items"), callback);
    RealtimeService::subscribe(QStringLiteral("invoice_items"), other);
    RealtimeService::subscribe(QStringLiteral("customers"), callback);

    // Both invoice_user_id_... and invoice_items_user_id_... begin with the table name given here,
    // so this one call takes the callback off both. A callback used for two such tables has to be
    // subscribed again on the one that should keep it.
    RealtimeService::unsubscribe(QStringLiteral("invoice"), callback);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoice")), 0);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoice_items")), 1) << "only `other` is left there";
    EXPECT_EQ(RealtimeService::listenerCount(key("customers")), 1);
    QList<QString> open = RealtimeService::openChannelKeys();
    // Sorted so that the comparison does not depend on the order in which the service hands out
    // its keys.
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (QList<QString>{key("customers"), key("invoice_items")}));
}

TEST_F(RealtimeServiceTest, RegistrationsWithoutAFilterValueAreDropped)
{
    // With an empty user id and no active business there is no value to filter by in either
    // column, so neither registration may open a channel or stay in the list.
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), QString(), QString());
    const auto callback = RealtimeService::callback([] {});
    RealtimeService::subscribe(QStringLiteral("invoices"), callback);               // nobody signed in
    RealtimeService::subscribe(QStringLiteral("invoices"), callback, QStringLiteral("business_id")); // no business
    EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
    EXPECT_TRUE(BackendClient::instance().realtime().channels().isEmpty());
}

TEST_F(RealtimeServiceTest, UnsubscribeAllClosesEveryChannel)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    RealtimeService::subscribe(QStringLiteral("invoices"), RealtimeService::callback([] {}));
    RealtimeService::subscribe(QStringLiteral("expenses"), RealtimeService::callback([] {}));
    EXPECT_EQ(BackendClient::instance().realtime().channels().size(), 2);
    RealtimeService::unsubscribeAll();
    EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
    // Asking for a key that is no longer there gives 0, not an error.
    EXPECT_EQ(RealtimeService::listenerCount(key("invoices")), 0);
    EXPECT_TRUE(BackendClient::instance().realtime().channels().isEmpty());
}

// Against the local server: a row change reaches every callback of the shared channel once,
// and none after they unsubscribed.
TEST_F(RealtimeServiceTest, ChangeReachesEveryCallbackOfTheSharedChannel)
{
    ZENTU_REQUIRE_BACKEND();
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString watched = QStringLiteral("zt_rt_watched_") + suffix;
    const QString sentinel = QStringLiteral("zt_rt_sentinel_") + suffix;
    auto db = TestBackend::admin();
    // Drops the tables in its destructor, so they go even when an ASSERT leaves the test early. It
    // is declared before the tables are created and before the client, so it covers a setup that
    // stops half way and runs after the client is gone.
    struct DropTables {
        QStringList tables;
        ~DropTables()
        {
            for (const QString &table : tables)
                TestBackend::admin()->exec(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(table).toUtf8());
        }
    } dropAtEnd{{watched, sentinel}};
    for (const QString &table : {watched, sentinel}) {
        // The policy shows a user only rows with their own user_id, and adding the table to the
        // publication is what makes its changes reach the realtime server at all.
        db->execScript(QStringLiteral(R"SQL(
            CREATE TABLE public.%1 (id bigserial PRIMARY KEY, user_id uuid NOT NULL, note text);
            ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY;
            CREATE POLICY own_rows ON public.%1 FOR SELECT USING (user_id = auth.uid());
            ALTER PUBLICATION supabase_realtime ADD TABLE public.%1;
        )SQL").arg(table).toUtf8());
    }
    const QString email = TestBackend::uniqueEmail(QStringLiteral("realtime"));
    const QString user = TestBackend::createUser(email);
    // The token is made for the same user that the rows will name. auth.uid() in the policy is
    // read from it, so without it the inserted rows would be hidden from this client.
    SignedInClient client(TestBackend::url(), QString::fromLatin1(TestBackend::publishableKey()), user, email,
                          QString::fromLatin1(TestBackend::tokenFor(user, email)));

    int first = 0, second = 0, sentinelCalls = 0;
    const auto firstCallback = RealtimeService::callback([&] { ++first; });
    const auto secondCallback = RealtimeService::callback([&] { ++second; });
    RealtimeService::subscribe(watched, firstCallback);
    RealtimeService::subscribe(watched, secondCallback);
    // Waits up to 15 seconds, with the event loop running, until the channel of that key is
    // joined. An insert made before that could be missed, so each insert whose change is awaited
    // comes after it.
    auto joined = [](const QString &key) {
        return QTest::qWaitFor([&] {
            for (RealtimeChannel *channel : BackendClient::instance().realtime().channels())
                if (channel->name() == key && channel->state() == RealtimeChannel::State::Joined)
                    return true;
            return false;
        }, 15000);
    };
    ASSERT_TRUE(joined(RealtimeService::channelKey(watched, QStringLiteral("user_id"), user)));

    // The table name goes in through arg() because SQL parameters cannot stand for identifiers;
    // the user id is a real parameter, $1.
    const QByteArray insert = "INSERT INTO public.%1(user_id, note) VALUES ($1, 'x')";
    db->exec(QString::fromLatin1(insert).arg(watched).toUtf8(), {user.toUtf8()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1 && second == 1; }, 15000))
        << "first " << first << ", second " << second;

    RealtimeService::unsubscribe(watched, firstCallback);
    RealtimeService::unsubscribe(watched, secondCallback);
    RealtimeService::subscribe(sentinel, RealtimeService::callback([&] { ++sentinelCalls; }));
    ASSERT_TRUE(joined(RealtimeService::channelKey(sentinel, QStringLiteral("user_id"), user)));
    // The order of the two inserts matters. That nothing arrives cannot be awaited directly, so
    // the watched table changes first and the sentinel's change marks the moment by which a
    // wrongly delivered one would have come.
    db->exec(QString::fromLatin1(insert).arg(watched).toUtf8(), {user.toUtf8()});
    db->exec(QString::fromLatin1(insert).arg(sentinel).toUtf8(), {user.toUtf8()});
    // The sentinel's change travels after the watched table's on the same socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinelCalls == 1; }, 15000));
    // Runs what is still queued in the event loop, so a late callback would be counted before the
    // two totals are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}
