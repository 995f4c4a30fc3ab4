// Hostile requests cost only their sender: each is answered with a clear 4xx while another
// client goes on being served, and the server is still there afterwards. The largest request
// the limits let through is answered normally.
#include "RawHttp.h"
#include "RestFixture.h"

#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts the outer parentheses as the first level, and each "or(" adds one: deepOr(2) is
// "(or(id.eq.1,id.eq.2))". The depth must be at least 1.
QByteArray deepOr(int depth)
{
    return "(" + QByteArray("or(").repeated(depth - 1) + "id.eq.1" + QByteArray(",id.eq.2)").repeated(depth - 1) + ")";
}

// Here each "x(" is one level, so deepSelect(2) is "x(x(id))".
QByteArray deepSelect(int depth)
{
    return QByteArray("x(").repeated(depth) + "id" + QByteArray(")").repeated(depth);
}

} // namespace

TEST(RestHostile, HostileRequestsAreRefusedWhileOthersAreServed)
{
    ZENTU_REQUIRE_BACKEND();
    const RestWorld &w = RestWorld::get();
    const QByteArray table = "/rest/v1/" + w.shop.toUtf8();
    // The first query is about 120,000 bytes even before encoding and is answered 414, the status
    // for a URI that is too long. The 40,000-byte one gets 400 instead, so the two cases meet
    // different limits.
    const struct {
        const char *what;
        QByteArray request;
        int status;
    } hostile[] = {
        {"a logic tree ten thousand levels deep", RawHttp::request("GET", table + "?or=" + QUrl::toPercentEncoding(deepOr(10000))), 414},
        {"a logic tree over the nesting limit", RawHttp::request("GET", table + "?or=" + deepOr(17)), 400},
        {"a select list over the nesting limit", RawHttp::request("GET", table + "?select=" + deepSelect(17)), 400},
        {"a query string over the REST limit", RawHttp::request("GET", table + "?name=eq." + QByteArray(40000, 'x')), 400},
        {"a body of a million open brackets", RawHttp::request("POST", table, QByteArray(1000000, '[')), 400},
        {"a body nested past the limit", RawHttp::request("POST", table, "{\"a\":" + QByteArray("[").repeated(500) + QByteArray("]").repeated(500) + "}"), 400},
    };

    // Both threads use these, so they are atomic; the requests themselves are only read once the
    // thread has started.
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::atomic<int> wrong{0};
    std::thread attacker([&] {
        while (!stop) {
            // Each request gets a connection of its own, so the way one exchange ends can't affect
            // the next.
            for (const auto &item : hostile) {
                RawHttp http;
                http.send(item.request);
                const RawReply reply = http.read(30000);
                if (reply.status == item.status)
                    ++refused;
                else
                    ++wrong;
            }
        }
    });

    // An ordinary client on one kept-alive connection, all through the attack.
    RawHttp client;
    const QByteArray normal = RawHttp::request("GET", table + "?select=id,name&id=eq.1");
    int served = 0;
    // Runs until 200 ordinary answers have arrived and the refusals amount to three rounds of the
    // six requests, 18 in all. The cap of 20000 ends the loop when refusals don't come, and the
    // check of refused below then fails.
    while (served < 200 || refused < 3 * int(std::size(hostile))) {
        ASSERT_TRUE(client.send(normal));
        const RawReply reply = client.read(30000);
        ASSERT_EQ(reply.status, 200) << reply.head.toStdString();
        ASSERT_EQ(reply.body, R"([{"id":1,"name":"Item 01"}])");
        ++served;
        if (served > 20000)
            break;
    }
    // The flag is read between rounds, so join waits for the current round to finish, and the
    // counters are final when they are checked.
    stop = true;
    attacker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(refused, 3 * int(std::size(hostile)));

    // The largest request the limits accept is answered normally.
    QByteArray widest = "(";
    for (int i = 0; i < 1500; ++i)
        widest += "id.eq." + QByteArray::number(i % 40) + ",";
    // The outer list is the first level and "and" with deepOr(15) adds fifteen, giving the sixteen
    // that are allowed; deepOr(17) above is refused.
    widest += "and" + deepOr(15) + ")";
    const TestReply accepted = TestHttp().get(table + "?select=id&order=id&limit=3&or=" + QUrl::toPercentEncoding(widest));
    EXPECT_EQ(accepted.status, 200) << accepted.body.left(300).toStdString();
    // The conditions name ids 0 to 39, so they match all thirty rows, and order with limit=3
    // leaves the first three.
    EXPECT_EQ(ids(accepted), QList<int>({1, 2, 3}));
}
