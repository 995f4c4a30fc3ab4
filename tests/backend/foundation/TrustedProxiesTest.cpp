#include "TrustedProxies.h"

#include <gtest/gtest.h>

namespace {

TEST(TrustedProxies, TheClientIsTheLastHopNoTrustedProxyAdded)
{
    const TrustedProxies proxies = TrustedProxies::parse("10.0.0.5, 10.1.0.0/16 fd00::/8");
    struct Case {
        const char *peer;
        QList<QByteArray> forwardedFor;
        const char *client;
    };
    const Case cases[] = {
        // Not a proxy: whatever it writes is not believed.
        {"203.0.113.9", {"198.51.100.1"}, "203.0.113.9"},
        {"10.0.0.6", {"198.51.100.1"}, "10.0.0.6"},
        // A trusted proxy names its client; without a header it is the client itself.
        {"10.0.0.5", {"198.51.100.1"}, "198.51.100.1"},
        {"10.0.0.5", {}, "10.0.0.5"},
        {"::ffff:10.0.0.5", {" 198.51.100.1 "}, "198.51.100.1"},
        // The client's own entries stay left of what trusted hops added.
        {"10.0.0.5", {"1.2.3.4, 198.51.100.1"}, "198.51.100.1"},
        {"10.0.0.5", {"1.2.3.4, 198.51.100.1, 10.1.2.3"}, "198.51.100.1"},
        {"10.0.0.5", {"1.2.3.4", "198.51.100.1, 10.1.2.3"}, "198.51.100.1"},
        // Ports and IPv6 hops.
        {"10.0.0.5", {"198.51.100.1:4711"}, "198.51.100.1"},
        {"fd00::1", {"[2001:db8::7]:4711"}, "2001:db8::7"},
        {"fd00::1", {"2001:db8::7"}, "2001:db8::7"},
        // A hop that is no address ends the walk at the last one believed.
        {"10.0.0.5", {"198.51.100.1, junk"}, "10.0.0.5"},
        {"10.0.0.5", {"198.51.100.1, 10.1.0.9, unknown"}, "10.0.0.5"},
        {"10.0.0.5", {"198.51.100.1, "}, "10.0.0.5"},
        {"10.0.0.5", {"fe80::1%eth0"}, "10.0.0.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(proxies.clientOf(QHostAddress(QString::fromLatin1(c.peer)), c.forwardedFor),
                  QHostAddress(QString::fromLatin1(c.client)))
            << c.peer << " " << c.forwardedFor.join(" | ").constData();

    // Nobody trusted: the peer, always.
    EXPECT_EQ(TrustedProxies().clientOf(QHostAddress("10.0.0.5"), {"198.51.100.1"}), QHostAddress("10.0.0.5"));
}

TEST(TrustedProxies, AListThatIsNotAddressesIsRefused)
{
    for (const char *list : {"10.0.0.5, proxy.example", "10.0.0.0/33", "10.0.0.5/abc", "::1/129"}) {
        QString problem;
        EXPECT_TRUE(TrustedProxies::parse(QString::fromLatin1(list), &problem).isEmpty()) << list;
        EXPECT_FALSE(problem.isEmpty()) << list;
    }
    QString problem;
    EXPECT_TRUE(TrustedProxies::parse(" , ", &problem).isEmpty());
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_TRUE(TrustedProxies::parse("127.0.0.1 ::1", &problem).trusts(QHostAddress("::1")));
}

} // namespace
