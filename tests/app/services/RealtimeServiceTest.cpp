// How RealtimeService shares and closes table channels. The changes themselves travel through
// the backend client's realtime socket, which the client's own tests cover.
#include "SignedInClient.h"
#include "TestBackend.h"
#include "services/RealtimeService.h"

#include <gtest/gtest.h>

namespace {

const QString userId = QStringLiteral("0b7e6c1d-1111-4222-8333-444455556666");

// Registrations are reached through static functions and outlast a test body. Some tests leave
// callbacks subscribed, so without the cleanup in TearDown their channels would be counted by the
// next test.
class RealtimeServiceTest : public ::testing::Test {
protected:
    void TearDown() override { RealtimeService::unsubscribeAll(); }
    // Without a backend the client gets a loopback address instead. That is enough here, because
    // these tests check the bookkeeping of keys, listeners and channels and do not wait for a
    // connection.
    static QString url() { return TestBackend::available() ? TestBackend::url() : QStringLiteral("http://127.0.0.1:9"); }
    static QString key(const QString &table) { return RealtimeService::channelKey(table, QStringLiteral("user_id"), userId); }
};

} // namespace

// Follows one key from two listeners to none. The channel count stays at one while either callback
// is registered, and both the service's key list and the client's channel list must be empty after
// the second leaves.
TEST_F(RealtimeServiceTest, CallbacksOfOneKeyShareAChannelUntilTheLastLeaves)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    // The two lambdas do the same nothing, yet each call to `callback` must yield its own
    // identity, or removing `first` could not leave `second` in place.
    const auto first = RealtimeService::callback([] {});
    const auto second = RealtimeService::callback([] {});

    RealtimeService::subscribe(QStringLiteral("invoices"), first);
    RealtimeService::subscribe(QStringLiteral("invoices"), second);
    EXPECT_EQ(RealtimeService::openChannelKeys(), QList<QString>{key("invoices")});
    EXPECT_EQ(key("invoices"), QStringLiteral("invoices_user_id_") + userId);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoices")), 2);
    // An assertion, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(BackendClient::instance().realtime().channels().size(), 1);
    EXPECT_EQ(BackendClient::instance().realtime().channels().first()->name(), key("invoices"));

    RealtimeService::unsubscribe(QStringLiteral("invoices"), first);
    EXPECT_EQ(RealtimeService::openChannelKeys().size(), 1) << "the second callback keeps it open";
    RealtimeService::unsubscribe(QStringLiteral("invoices"), second);
    EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
    EXPECT_TRUE(BackendClient::instance().realtime().channels().isEmpty());
}

// Registrations are counted, not merged by callback: two subscriptions give 2 listeners, and one
// unsubscribe takes the count to 1, so the channel stays open.
TEST_F(RealtimeServiceTest, TheSameCallbackTwiceIsRemovedOnePerUnsubscribe)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    const auto callback = RealtimeService::callback([] {});
    RealtimeService::subscribe(QStringLiteral("items"), callback);
    RealtimeService::subscribe(QStringLiteral("items"), callback);
    EXPECT_EQ(RealtimeService::listenerCount(key("items")), 2);
    RealtimeService::unsubscribe(QStringLiteral("items"), callback);
    EXPECT_EQ(RealtimeService::listenerCount(key("items")), 1);
    EXPECT_EQ(RealtimeService::openChannelKeys().size(), 1);
}

// The key for "invoice_items" begins with "invoice", so unsubscribing from "invoice" reaches it
// too. Removal still goes by callback: `callback` leaves both tables, `other` stays on
// "invoice_items", and the same `callback` on "customers" is untouched.
TEST_F(RealtimeServiceTest, UnsubscribeReachesEveryKeyWithTheTablesPrefix)
{
    SignedInClient client(url(), QString::fromLatin1(TestBackend::publishableKey()), userId, QStringLiteral("a@b.test"));
    const auto callback = RealtimeService::callback([] {});
    const auto other = RealtimeService::callback([] {});
    RealtimeService::subscribe(QStringLiteral("invoice"), callback);
    RealtimeService::subscribe(QStringLiteral("invoice_items"), callback);
    RealtimeService::subscribe(QStringLiteral("invoice_items"), other);
    RealtimeService::subscribe(QStringLiteral("customers"), callback);

    RealtimeService::unsubscribe(QStringLiteral("invoice"), callback);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoice")), 0);
    EXPECT_EQ(RealtimeService::listenerCount(key("invoice_items")), 1) << "only `other` is left there";
    EXPECT_EQ(RealtimeService::listenerCount(key("customers")), 1);
    // The test does not rely on the order in which the keys are returned, so both sides are put in
    // alphabetical order before comparing.
    QList<QString> open = RealtimeService::openChannelKeys();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (QList<QString>{key("customers"), key("invoice_items")}));
}

// The empty user id leaves the filter without a value. Such a subscription must open no channel,
// either in the service's list or in the client's.
TEST_F(RealtimeServiceTest, RegistrationsWithoutAFilterValueAreDropped)
{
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
    // These callbacks are temporaries that the test keeps no handle to, so it could not
    // unsubscribe them one by one; unsubscribeAll needs none.
    RealtimeService::subscribe(QStringLiteral("invoices"), RealtimeService::callback([] {}));
    RealtimeService::subscribe(QStringLiteral("expenses"), RealtimeService::callback([] {}));
    EXPECT_EQ(BackendClient::instance().realtime().channels().size(), 2);
    RealtimeService::unsubscribeAll();
    EXPECT_TRUE(RealtimeService::openChannelKeys().isEmpty());
    EXPECT_EQ(RealtimeService::listenerCount(key("invoices")), 0);
    EXPECT_TRUE(BackendClient::instance().realtime().channels().isEmpty());
}
