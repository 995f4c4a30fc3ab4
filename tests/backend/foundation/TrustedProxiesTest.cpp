#include "Settings.h"
#include "TrustedProxies.h"

#include <QFile>
#include <QTemporaryDir>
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
        {"10.0.0.5", {"198.51.100.1:abc"}, "10.0.0.5"},
        {"fd00::1", {"[2001:db8::7]zzz"}, "fd00::1"},
        {"10.0.0.5", {"2130706433"}, "10.0.0.5"},
        {"10.0.0.5", {"1.2.3"}, "10.0.0.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(proxies.clientOf(QHostAddress(QString::fromLatin1(c.peer)), c.forwardedFor),
                  QHostAddress(QString::fromLatin1(c.client)))
            << c.peer << " " << c.forwardedFor.join(" | ").constData();

    // Nobody trusted: the peer, always.
    EXPECT_EQ(TrustedProxies().clientOf(QHostAddress("10.0.0.5"), {"198.51.100.1"}), QHostAddress("10.0.0.5"));
}

TEST(TrustedProxies, AListIsAddressesAndNetworksOnly)
{
    // "/8" alone would read as 0.0.0.0/8, the stray end of "10.0.0.0 /8".
    for (const char *list : {"10.0.0.5, proxy.example", "10.0.0.0/33", "10.0.0.5/abc", "::1/129", "10.0.0.0 /8", "/0",
                             "fe80::1%eth0"}) {
        QString problem;
        EXPECT_TRUE(TrustedProxies::parse(QString::fromLatin1(list), &problem).isEmpty()) << list;
        EXPECT_FALSE(problem.isEmpty()) << list;
    }
    QString problem;
    EXPECT_TRUE(TrustedProxies::parse(" , ", &problem).isEmpty());
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_TRUE(TrustedProxies::parse("127.0.0.1 ::1", &problem).trusts(QHostAddress("::1")));

    // IPv4 clients are compared as IPv4: a mapped network is the IPv4 network, and an IPv6
    // network holds no IPv4 client.
    const TrustedProxies mapped = TrustedProxies::parse("::ffff:10.0.0.0/112");
    EXPECT_TRUE(mapped.trusts(QHostAddress("10.0.0.7")));
    EXPECT_TRUE(mapped.trusts(QHostAddress("::ffff:10.0.200.7")));
    EXPECT_FALSE(mapped.trusts(QHostAddress("10.1.0.7")));
    const TrustedProxies everyIpv6 = TrustedProxies::parse("::/0");
    EXPECT_TRUE(everyIpv6.trusts(QHostAddress("2001:db8::1")));
    EXPECT_FALSE(everyIpv6.trusts(QHostAddress("10.0.0.5")));
}

// A list with commas in the settings file is read whole, then checked.
TEST(TrustedProxies, SettingsFileValuesAreReadWholeAndChecked)
{
    QTemporaryDir dir;
    const auto load = [&](const QByteArray &lines, Settings &settings) {
        QFile file(dir.filePath("backend.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("database_url = \"host=/nowhere\"\njwt_secret = " + QByteArray(40, 'k') + "\n" + lines);
        file.close();
        return settings.load(file.fileName());
    };
    for (const char *name : {"ZENTU_TRUSTED_PROXIES", "ZENTU_PUBLIC_URL"})
        ASSERT_TRUE(qEnvironmentVariableIsEmpty(name)) << name;

    Settings settings;
    ASSERT_EQ(load("trusted_proxies = 10.0.0.5, 10.1.0.0/16\npublic_url = https://shop.example/zentu/\n", settings), "");
    const TrustedProxies proxies = TrustedProxies::parse(settings.trustedProxies);
    EXPECT_TRUE(proxies.trusts(QHostAddress("10.0.0.5")));
    EXPECT_TRUE(proxies.trusts(QHostAddress("10.1.2.3")));
    EXPECT_EQ(settings.publicUrl, "https://shop.example/zentu");

    for (const char *wrong : {"trusted_proxies = 10.0.0.5, balancer.example", "public_url = shop.example",
                              "public_url = https://shop.example/?a=1", "public_url = https://@shop.example",
                              "public_url = https://shop.example/#top"}) {
        Settings refused;
        EXPECT_FALSE(load(wrong, refused).isEmpty()) << wrong;
    }
}

} // namespace
