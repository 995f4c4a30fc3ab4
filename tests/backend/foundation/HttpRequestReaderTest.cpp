// The HTTP request reader alone: what it reads, how it frames bodies, and how early it
// refuses what is not an HTTP/1.x request.
#include "HttpRequestReader.h"

#include <gtest/gtest.h>

namespace {

// Limits low enough for short inputs to cross: the cases below use 9 headers against 8, 1100
// filler bytes against 1024 and a body of 65 against 64.
HttpRequestReader::Limits smallLimits()
{
    HttpRequestReader::Limits limits;
    limits.maxHeadBytes = 1024;
    limits.maxHeaders = 8;
    limits.maxBodyBytes = 64;
    return limits;
}

// "complete", "head" (waiting for more) or the failure's status.
QByteArray outcome(HttpRequestReader &reader)
{
    // Failed is the one state that leaves the switch, so a refusal comes back as its status in
    // text, such as "413", and one table column can hold refusals and states alike.
    switch (reader.state()) {
    case HttpRequestReader::State::Complete:
        return "complete";
    case HttpRequestReader::State::Head:
    case HttpRequestReader::State::Body:
        return "waiting";
    case HttpRequestReader::State::Failed:
        break;
    }
    return QByteArray::number(reader.failureStatus());
}

QByteArray readWhole(const QByteArray &bytes)
{
    HttpRequestReader reader(smallLimits());
    reader.feed(bytes);
    return outcome(reader);
}

} // namespace

TEST(HttpRequestReader, RefusesWhatIsNotAnHttp1Request)
{
    // The 1100-byte target has no line end yet and still gets 414, so the limit holds for a line
    // that is arriving. Chunk size 41 is hexadecimal, 65 bytes, and gets 413 before any chunk data
    // is there. Two lengths that disagree, or a length beside chunked coding, leave the end of the
    // body ambiguous and get 400.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"a TLS hello", QByteArray::fromHex("160301020001000001fc0303"), "400"},
        {"binary noise", QByteArray("\x00\x01\x02\xff", 4), "400"},
        {"an HTTP/0.9 request", "GET /rest/v1/items\r\n", "400"},
        {"an HTTP/0.9 request without CR", "GET /\n", "400"},
        {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", "505"},
        {"a bad version", "GET / HTTX/1.1\r\n\r\n", "400"},
        {"a lower-case version", "GET / http/1.1\r\n\r\n", "400"},
        {"a space in the method", "GE T / HTTP/1.1\r\n\r\n", "400"},
        {"a target not starting with /", "GET rest HTTP/1.1\r\n\r\n", "400"},
        {"a folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "400"},
        {"a header without colon", "GET / HTTP/1.1\r\nAbc\r\n\r\n", "400"},
        {"space before the colon", "GET / HTTP/1.1\r\nA : b\r\n\r\n", "400"},
        {"both lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
        {"a signed length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
        {"an unknown transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "501"},
        {"a body over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", "413"},
        {"a chunked body over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", "413"},
        {"a bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400"},
        {"too many headers", "GET / HTTP/1.1\r\n" + QByteArray("A: b\r\n").repeated(9) + "\r\n", "431"},
        {"headers over the limit", "GET / HTTP/1.1\r\nA: " + QByteArray(1100, 'x') + "\r\n\r\n", "431"},
        {"a request line over the limit, unfinished", "GET /" + QByteArray(1100, 'x'), "414"},
        {"a well-formed head", "GET /a?b=c HTTP/1.1\r\nHost: x\r\n\r\n", "complete"},
        {"a head still arriving", "GET /a HTTP/1.1\r\nHost: x\r\n", "waiting"},
        {"a line still arriving", "GET /a HTT", "waiting"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(readWhole(item.bytes), item.expected);
    }

    // Noise is refused at its first byte, without waiting for a line to end.
    HttpRequestReader reader(smallLimits());
    // A reader that looked only at finished lines would still be "waiting" here, as it rightly is
    // for "GET /a HTT" above.
    reader.feed(QByteArray::fromHex("16"));
    EXPECT_EQ(outcome(reader), "400");
}

TEST(HttpRequestReader, ReadsRequestsWhateverTheirPacketsLookLike)
{
    // One stream with the awkward parts of the format: an empty line before the request, a header
    // repeated in another case, a chunk extension, a trailer, and a second request right behind
    // the first.
    const QByteArray text = "\r\nPOST /rest/v1/notes?select=id%2Cname&x=a+b HTTP/1.1\r\nHost: h\r\nPrefer: a\r\nprefer: b\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n"
                            "GET /next HTTP/1.1\r\n\r\n";
    // Whole, in sevens and byte by byte: the small pieces split line ends, chunk sizes and names
    // across calls of feed.
    for (const int piece : {int(text.size()), 7, 1}) {
        SCOPED_TRACE(piece);
        HttpRequestReader reader(smallLimits());
        // Feeding stops at Complete, since what follows belongs to the next request; only the
        // whole-text round hands those bytes over in full.
        for (qsizetype at = 0; at < text.size() && reader.state() != HttpRequestReader::State::Complete; at += piece)
            reader.feed(text.mid(at, piece));
        ASSERT_EQ(outcome(reader), "complete");
        const HttpRequest request = reader.takeRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/rest/v1/notes");
        EXPECT_EQ(request.rawQuery, "select=id%2Cname&x=a+b");
        EXPECT_EQ(request.queryValue("select"), "id,name");
        EXPECT_EQ(request.body, "hello world");
        // Names are stored in lower case and repeats stay separate entries, so Prefer and prefer
        // count as 2.
        int prefer = 0;
        for (const auto &[name, value] : request.headers)
            prefer += name == "prefer";
        EXPECT_EQ(prefer, 2);
        EXPECT_TRUE(reader.keepAlive());
        if (piece == int(text.size())) {
            EXPECT_EQ(reader.unread(), "GET /next HTTP/1.1\r\n\r\n");
            // The same reader goes on with those bytes, keeping nothing of the first request.
            reader.startNext();
            // No new bytes: the empty call makes the reader parse what it kept from the first
            // feed.
            reader.feed({});
            ASSERT_EQ(outcome(reader), "complete");
            const HttpRequest next = reader.takeRequest();
            EXPECT_EQ(next.method, "GET");
            EXPECT_EQ(next.path, "/next");
            EXPECT_TRUE(next.headers.isEmpty());
            EXPECT_TRUE(next.body.isEmpty());
            EXPECT_TRUE(reader.unread().isEmpty());
        }
    }

    // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless told to keep alive. The
    // upgrade case has neither key nor version, so a true isWebSocketUpgrade does not mean the
    // handshake is complete.
    const struct {
        QByteArray head;
        bool keepAlive;
        bool expectsContinue;
        bool upgrade;
    } heads[] = {
        {"GET / HTTP/1.1\r\n\r\n", true, false, false},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false, false, false},
        {"GET / HTTP/1.0\r\n\r\n", false, false, false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, false, false},
        {"POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", true, true, false},
        {"GET /ws HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n\r\n", true, false, true},
    };
    for (const auto &item : heads) {
        SCOPED_TRACE(item.head.toStdString());
        HttpRequestReader reader(smallLimits());
        reader.feed(item.head);
        // The check is headRead, not Complete, because the Expect case still lacks its 3 body
        // bytes.
        EXPECT_TRUE(reader.headRead());
        EXPECT_EQ(reader.keepAlive(), item.keepAlive);
        EXPECT_EQ(reader.expectsContinue(), item.expectsContinue);
        EXPECT_EQ(reader.isWebSocketUpgrade(), item.upgrade);
    }
}

TEST(HttpRequestReader, AsksForTheBodyLimitOfEachRequest)
{
    HttpRequestReader reader(smallLimits());
    // The callback decides from the parsed head and takes the place of maxBodyBytes: /big may send
    // 500 bytes though that limit is 64, and /small is refused 11 bytes though they would fit in
    // it.
    reader.bodyLimit = [](const HttpRequest &head) { return head.path.startsWith("/big") ? 1000 : 10; };
    reader.feed("POST /big HTTP/1.1\r\nContent-Length: 500\r\n\r\n" + QByteArray(500, 'x'));
    EXPECT_EQ(outcome(reader), "complete");

    HttpRequestReader small(smallLimits());
    small.bodyLimit = reader.bodyLimit;
    small.feed("POST /small HTTP/1.1\r\nContent-Length: 11\r\n\r\n");
    EXPECT_EQ(outcome(small), "413");
}
