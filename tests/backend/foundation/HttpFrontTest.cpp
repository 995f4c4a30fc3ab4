// The HTTP front of the running server, spoken to byte by byte: bytes that are not HTTP and
// requests over a limit get a clear 4xx and a closed connection, never silence; keep-alive,
// pipelining, chunked bodies and "Expect: 100-continue" work as clients expect.
#include "RawHttp.h"
#include "TestBackend.h"

#include <gtest/gtest.h>

TEST(HttpFront, AnswersWhatIsNotARequestWithAClearRefusal)
{
    ZENTU_REQUIRE_BACKEND();
    // The noise is built with its length, 11, because it starts with a zero byte, where a plain C
    // string would end. Where the excess sits decides the status: 100 KB in the request line give
    // 414, the same 100 KB in a header give 431. The two oversized bodies are only announced,
    // never sent, so their 413 has to come from Content-Length alone.
    const struct {
        const char *what;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"a TLS hello", QByteArray::fromHex("16030100a5010000a10303") + QByteArray(64, '\x01'), 400},
        {"binary noise", QByteArray("\x00\xff\xfe\x10garbage", 11), 400},
        {"an HTTP/0.9 request", "GET /rest/v1/items\r\n", 400},
        {"HTTP/2 cleartext preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
        {"a request line of 100 KB", "GET /rest/v1/t?a=" + QByteArray(100 * 1024, 'x') + " HTTP/1.1\r\n\r\n", 414},
        {"headers of 100 KB", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(100 * 1024, 'x') + "\r\n\r\n", 431},
        {"a body of 10 GB announced", "POST /rest/v1/rpc/f HTTP/1.1\r\nContent-Length: 10000000000\r\n\r\n", 413},
        {"a websocket upgrade without \"Connection: Upgrade\"",
         "GET /realtime/v1/websocket HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         400},
        {"a websocket upgrade without a key",
         "GET /realtime/v1/websocket HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n",
         400},
        {"a REST body over its limit", "POST /rest/v1/rpc/f HTTP/1.1\r\nContent-Length: 20000000\r\n\r\n", 413},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        // A fresh connection for each case, since the refusal before it ended with the server
        // closing its own.
        RawHttp http;
        ASSERT_TRUE(http.isConnected());
        // The result is not asserted: the server may refuse and close while a 100 KB case is still
        // being sent, and the reply is what counts.
        http.send(item.bytes);
        const RawReply reply = http.read();
        EXPECT_EQ(reply.status, item.status) << reply.head.toStdString();
        EXPECT_EQ(reply.header("connection"), "close");
        EXPECT_TRUE(http.closedByServer());
    }
}

TEST(HttpFront, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder)
{
    ZENTU_REQUIRE_BACKEND();
    RawHttp http;
    const QByteArray first = RawHttp::request("GET", "/rest/v1/no_such_table_a");
    const QByteArray second = RawHttp::request("POST", "/rest/v1/rpc/no_such_function_b", R"({"x":1})");
    const QByteArray third = RawHttp::request("GET", "/auth/v1/health");
    ASSERT_TRUE(http.send(first + second + third));
    const RawReply a = http.read();
    const RawReply b = http.read();
    const RawReply c = http.read();
    EXPECT_EQ(a.status, 404);
    EXPECT_TRUE(a.body.contains("no_such_table_a"));
    EXPECT_EQ(b.status, 404);
    // The (x) comes from the key of the JSON body, so the server took that body as part of the
    // second request and found the third right after it.
    EXPECT_TRUE(b.body.contains("no_such_function_b(x)"));
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.header("connection"), "keep-alive");

    // The same connection goes on serving.
    ASSERT_TRUE(http.send(third));
    EXPECT_EQ(http.read().status, 200);
}

TEST(HttpFront, ReadsChunkedBodiesAndAnswersExpectContinue)
{
    ZENTU_REQUIRE_BACKEND();
    RawHttp chunked;
    // The chunks of 4, 9 and 2 bytes join to {"abc":1,"d":2}. The first cut falls inside the key
    // abc, so the names in the reply come out right only if the chunk framing is removed before
    // the JSON is parsed.
    ASSERT_TRUE(chunked.send("POST /rest/v1/rpc/no_such_fn HTTP/1.1\r\nHost: x\r\napikey: " + TestBackend::publishableKey()
                             + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "4\r\n{\"ab\r\n9\r\nc\":1,\"d\":\r\n2\r\n2}\r\n0\r\n\r\n"));
    const RawReply reply = chunked.read();
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.contains("no_such_fn(abc, d)")) << reply.body.toStdString();

    RawHttp waiting;
    const QByteArray body = R"({"k":1})";
    // Only the head goes out here; the 7 body bytes are held back until the interim 100 arrives. A
    // server that waited for the body first would leave both sides waiting.
    ASSERT_TRUE(waiting.send("POST /rest/v1/rpc/no_such_fn HTTP/1.1\r\nHost: x\r\napikey: " + TestBackend::publishableKey()
                             + "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n"));
    EXPECT_EQ(waiting.read().status, 100);
    ASSERT_TRUE(waiting.send(body));
    const RawReply final = waiting.read();
    EXPECT_EQ(final.status, 404);
    EXPECT_TRUE(final.body.contains("no_such_fn(k)"));
}
