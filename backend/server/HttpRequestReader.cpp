/*
 * Parses HTTP/1.x requests piece by piece: feed appends to m_buffer, readHead looks for the end of
 * the head and hands a copy to parseHead, then readBody or readChunks takes the body off the front
 * of the buffer. m_state moves from Head through Body to Complete, or through fail to Failed.
 * Bytes that follow a finished request stay in m_buffer; the caller takes the request, calls
 * startNext and feeds again, with empty data if need be, to have them parsed.
 */
#include "HttpRequestReader.h"

#include <QUrl>
#include <QUrlQuery>
#include <QVarLengthArray>
#include <array>

namespace {

constexpr int kMaxMethodBytes = 32;
constexpr qsizetype kMaxChunkLineBytes = 1024;
constexpr qsizetype kMaxTrailerBytes = 8 * 1024;

// RFC 9110 token characters.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of its string, so without the test on c a NUL byte
    // would pass as a token character.
    return c && strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool isTargetChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f;
}

QByteArrayView withoutCr(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// The words of a request line split at single spaces; more than three are not kept apart.
struct RequestLineWords {
    std::array<QByteArrayView, 4> words;
    int count = 0;
    QByteArrayView operator[](int i) const { return words[size_t(i)]; }
};

// The loop also closes a word at line.size(), so "GET / HTTP/1.1" yields the slices 0..3, 4..5 and
// 6..14 and a count of 3; two spaces in a row give an empty word. Stopping at four keeps count
// within the array. The views point into line and live no longer than its bytes.
RequestLineWords requestLineWords(QByteArrayView line)
{
    RequestLineWords found;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            found.words[size_t(found.count++)] = line.sliced(from, i - from);
            from = i + 1;
            if (found.count > 3)
                break;
        }
    }
    return found;
}

} // namespace

HttpRequestReader::HttpRequestReader(Limits limits) : m_limits(limits) {}

bool HttpRequestReader::isWebSocketUpgrade() const
{
    return m_request.method == "GET" && m_request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

bool HttpRequestReader::isCompleteWebSocketHandshake() const
{
    bool upgrades = false;
    // Connection is a comma-separated list, so "keep-alive, Upgrade" has to count as well.
    for (const QByteArray &token : m_request.header("connection").split(','))
        upgrades = upgrades || token.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
    return isWebSocketUpgrade() && upgrades && !m_request.header("sec-websocket-key").trimmed().isEmpty()
           && m_request.header("sec-websocket-version").trimmed() == "13";
}

HttpRequestReader::State HttpRequestReader::fail(int status, const QByteArray &message)
{
    // The buffer is dropped because a broken request gives no sure point where the next one would
    // begin. Only startNext leaves Failed again.
    m_failureStatus = status;
    m_failureMessage = message;
    m_buffer.clear();
    return m_state = State::Failed;
}

HttpRequestReader::State HttpRequestReader::feed(QByteArrayView data)
{
    // A finished request must stay as it is until it is taken, so bytes of a following one are
    // only stored.
    if (m_state == State::Failed || m_state == State::Complete) {
        m_buffer += data;
        return m_state;
    }
    m_buffer += data;
    if (m_state == State::Head && readHead() != State::Body)
        return m_state;
    return readBody();
}

// A request line not yet ended: could the bytes so far still begin "METHOD target HTTP/1.1"?
bool HttpRequestReader::requestLineMayStillBeValid(QByteArrayView line) const
{
    // Walks method, target and version in order and answers true when the bytes run out inside a
    // part that is fine so far: "GE" and "GET /a HT" pass, "GET /a HX" does not. A CR is let
    // through in the version because callers cut the line at the LF only.
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && isTokenChar(line[i]))
        ++i;
    if (i > kMaxMethodBytes)
        return false;
    if (i == n)
        return true;
    if (i == 0 || line[i] != ' ')
        return false;
    const qsizetype targetStart = ++i;
    while (i < n && isTargetChar(line[i]))
        ++i;
    if (i == n)
        return true;
    if (i == targetStart || line[i] != ' ')
        return false; // a line ended after the target is an HTTP/0.9 request
    const QByteArrayView version = line.sliced(i + 1);
    const QByteArrayView prefix("HTTP/");
    if (version.size() <= prefix.size())
        return prefix.startsWith(version);
    if (!version.startsWith(prefix))
        return false;
    for (char c : version.sliced(prefix.size()))
        if (!(c >= '0' && c <= '9') && c != '.' && c != '\r')
            return false;
    return true;
}

HttpRequestReader::State HttpRequestReader::readHead()
{
    // Empty lines before a request line are ignored, as RFC 9112 allows.
    if (m_scanned == 0) {
        // m_scanned stays 0 while only line breaks have come in, so they are stripped even when
        // spread over several feeds.
        qsizetype skip = 0;
        while (skip < m_buffer.size() && (m_buffer[skip] == '\r' || m_buffer[skip] == '\n'))
            ++skip;
        if (skip > 0)
            m_buffer.remove(0, skip);
    }
    const qsizetype firstLineEnd = m_buffer.indexOf('\n');
    if (firstLineEnd < 0) {
        if (!requestLineMayStillBeValid(m_buffer))
            return fail(400, "Bad Request: this server speaks HTTP/1.1");
        if (m_buffer.size() > m_limits.maxHeadBytes)
            return fail(414, "URI Too Long");
        m_scanned = m_buffer.size();
        return m_state;
    }
    // A complete request line is judged at once: an HTTP/0.9 client waits for no more lines.
    if (!m_requestLineChecked) {
        const RequestLineWords words = requestLineWords(withoutCr(QByteArrayView(m_buffer).first(firstLineEnd)));
        if (words.count == 2)
            return fail(400, "Bad Request: HTTP/0.9 requests are not served");
        if (words.count != 3 || !requestLineMayStillBeValid(QByteArrayView(m_buffer).first(firstLineEnd)))
            return fail(400, "Bad Request: malformed request line");
        m_requestLineChecked = true;
    }
    // The head ends at the first empty line.
    qsizetype end = -1;
    // Starts at the LF that ends the request line, so a head without headers is found too. Both LF
    // LF and LF CR LF close the head, and end lies just past the last LF.
    for (qsizetype i = qMax<qsizetype>(firstLineEnd, m_scanned); i < m_buffer.size(); ++i) {
        if (m_buffer[i] != '\n')
            continue;
        if (i + 1 < m_buffer.size() && m_buffer[i + 1] == '\n') {
            end = i + 2;
            break;
        }
        if (i + 2 < m_buffer.size() && m_buffer[i + 1] == '\r' && m_buffer[i + 2] == '\n') {
            end = i + 3;
            break;
        }
    }
    if (end < 0) {
        if (!requestLineMayStillBeValid(QByteArrayView(m_buffer).first(firstLineEnd)))
            return fail(400, "Bad Request: this server speaks HTTP/1.1");
        // If the request line alone passes the limit the answer is 414; otherwise the headers made
        // the head too large and it is 431.
        if (m_buffer.size() > m_limits.maxHeadBytes)
            return fail(firstLineEnd > m_limits.maxHeadBytes ? 414 : 431,
                        firstLineEnd > m_limits.maxHeadBytes ? "URI Too Long" : "Request Header Fields Too Large");
        // The last two bytes are looked at again, because an LF and a CR there may begin the
        // closing empty line. With 100 bytes ending in LF CR the scan resumes at 98, and an LF
        // arriving next gives end = 101.
        m_scanned = qMax<qsizetype>(firstLineEnd, m_buffer.size() - 2);
        return m_state;
    }
    if (end > m_limits.maxHeadBytes)
        return fail(firstLineEnd > m_limits.maxHeadBytes ? 414 : 431,
                    firstLineEnd > m_limits.maxHeadBytes ? "URI Too Long" : "Request Header Fields Too Large");
    m_headBytes = end;
    // parseHead works on views into its argument, so the head is copied out before m_buffer
    // shifts. truncate(0) keeps the memory for the next head.
    m_rawHead.truncate(0);
    m_rawHead.append(QByteArrayView(m_buffer).first(end));
    m_buffer.remove(0, end);
    return parseHead(m_rawHead);
}

HttpRequestReader::State HttpRequestReader::parseHead(QByteArrayView head)
{
    // The closing empty line gets an entry too, so N headers give N + 2 lines. That is why the
    // header count below is size() - 2 and the loop stops before the last entry.
    QVarLengthArray<QByteArrayView, 32> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\n') {
            lines.append(withoutCr(head.sliced(start, i - start)));
            start = i + 1;
        }
    }
    const RequestLineWords parts = requestLineWords(lines.first());
    if (parts.count == 2)
        return fail(400, "Bad Request: HTTP/0.9 requests are not served");
    if (parts.count != 3 || !isToken(parts[0]) || parts[0].size() > kMaxMethodBytes || parts[1].isEmpty())
        return fail(400, "Bad Request: malformed request line");
    const QByteArrayView version = parts[2];
    if (version == "HTTP/1.1") {
        m_keepAlive = true;
    } else if (version == "HTTP/1.0") {
        m_keepAlive = false;
    } else if (version.startsWith("HTTP/") && version.size() >= 6 && version[5] >= '2' && version[5] <= '9') {
        return fail(505, "HTTP Version Not Supported");
    } else {
        return fail(400, "Bad Request: malformed request line");
    }
    for (char c : parts[1])
        if (!isTargetChar(c))
            return fail(400, "Bad Request: malformed request target");

    m_request = HttpRequest{};
    m_request.method = parts[0].toByteArray();
    QByteArrayView target = parts[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        // Absolute form: the path starts after the authority.
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArrayView("/") : target.sliced(slash);
    }
    if (!target.startsWith('/') && !(target == "*" && m_request.method == "OPTIONS"))
        return fail(400, "Bad Request: malformed request target");
    // The split comes before percent-decoding, so an escaped %3F stays part of the path.
    const qsizetype question = target.indexOf('?');
    const QByteArrayView rawPath = question < 0 ? target : target.first(question);
    if (question >= 0)
        m_request.rawQuery = target.sliced(question + 1).toByteArray();
    // Most paths hold no escapes, and most requests no query: both skip the decoders then.
    m_request.path = rawPath.contains('%') ? QUrl::fromPercentEncoding(rawPath.toByteArray()) : QString::fromUtf8(rawPath);
    if (!m_request.rawQuery.isEmpty()) {
        QUrlQuery query;
        query.setQuery(QString::fromUtf8(m_request.rawQuery));
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            m_request.query.append({key, value});
    }

    std::optional<qint64> contentLength;
    bool transferEncoding = false;
    if (lines.size() - 2 > m_limits.maxHeaders)
        return fail(431, "Request Header Fields Too Large");
    m_request.headers.reserve(lines.size() - 2);
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        const QByteArrayView line = lines[i];
        if (line.startsWith(' ') || line.startsWith('\t'))
            return fail(400, "Bad Request: folded header lines are not accepted");
        const qsizetype colon = line.indexOf(':');
        // A colon at 0 means an empty name and -1 a missing colon. isToken also refuses a blank
        // before the colon, as in "Host : a".
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(400, "Bad Request: malformed header line");
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        m_request.headers.append({name, value});
        if (name == "content-length") {
            // Eighteen digits always fit in qint64, and the test of each character keeps out
            // signs, which toLongLong would take. A repeated header passes only if it gives the
            // same number.
            bool ok = value.size() <= 18 && !value.isEmpty();
            for (char c : value)
                ok &= c >= '0' && c <= '9';
            const qint64 length = ok ? value.toLongLong() : -1;
            if (!ok || (contentLength && *contentLength != length))
                return fail(400, "Bad Request: malformed Content-Length");
            contentLength = length;
        } else if (name == "transfer-encoding") {
            if (value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(501, "Not Implemented: only the chunked transfer coding is read");
            transferEncoding = true;
        } else if (name == "connection") {
            // Options apply in order over the default set by the version, so the last close or
            // keep-alive stands.
            for (const QByteArray &option : value.toLower().split(',')) {
                if (option.trimmed() == "close")
                    m_keepAlive = false;
                else if (option.trimmed() == "keep-alive")
                    m_keepAlive = true;
            }
        } else if (name == "expect") {
            m_expectContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
    }
    // With both present the end of the body could be read in two ways, and so could the start of
    // the next request.
    if (transferEncoding && contentLength)
        return fail(400, "Bad Request: both Content-Length and Transfer-Encoding");
    m_chunked = transferEncoding;
    m_contentLength = contentLength.value_or(0);
    // Asked only now, when method, path, query and headers are filled in. readChunks holds the
    // growing body to the same m_maxBody, since a chunked total is not known here.
    m_maxBody = bodyLimit ? bodyLimit(m_request) : m_limits.maxBodyBytes;
    if (m_contentLength > m_maxBody)
        return fail(413, "Payload Too Large");
    m_state = State::Body;
    return m_state;
}

HttpRequestReader::State HttpRequestReader::readBody()
{
    if (m_chunked)
        return readChunks();
    // The body gathers in m_buffer until it is whole. With no Content-Length the value is 0, so
    // the request completes at once.
    if (m_buffer.size() < m_contentLength)
        return m_state;
    m_request.body = m_buffer.left(m_contentLength);
    m_buffer.remove(0, m_contentLength);
    return m_state = State::Complete;
}

HttpRequestReader::State HttpRequestReader::readChunks()
{
    // pos marks what is used up of m_buffer, which is then shifted once on leaving and not for
    // each chunk; m_chunk and m_chunkLeft carry the place over to the next feed. For
    // "3\r\nabc\r\n0\r\n\r\n" the steps are Size, Data, DataEnd, Size, Trailer, then Complete.
    qsizetype pos = 0;
    auto consumeAndWait = [&] {
        m_buffer.remove(0, pos);
        return m_state;
    };
    for (;;) {
        switch (m_chunk) {
        case Chunk::Size: {
            const qsizetype newline = m_buffer.indexOf('\n', pos);
            if (newline < 0) {
                if (m_buffer.size() - pos > kMaxChunkLineBytes)
                    return fail(400, "Bad Request: malformed chunk");
                return consumeAndWait();
            }
            QByteArrayView line = withoutCr(QByteArrayView(m_buffer).sliced(pos, newline - pos));
            if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
                line = line.first(semicolon);
            // Fifteen hex digits are at most 60 bits, so neither the value nor its sum with the
            // body size below overflows. "1A;x=y" gives 26; the test for size < 0 catches a minus
            // sign.
            bool ok = !line.trimmed().isEmpty() && line.trimmed().size() <= 15;
            const qint64 size = ok ? line.trimmed().toLongLong(&ok, 16) : 0;
            if (!ok || size < 0)
                return fail(400, "Bad Request: malformed chunk size");
            if (m_request.body.size() + size > m_maxBody)
                return fail(413, "Payload Too Large");
            pos = newline + 1;
            m_chunkLeft = size;
            m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
            break;
        }
        case Chunk::Data: {
            const qint64 take = qMin<qint64>(m_chunkLeft, m_buffer.size() - pos);
            m_request.body += QByteArrayView(m_buffer).sliced(pos, take);
            pos += take;
            m_chunkLeft -= take;
            if (m_chunkLeft > 0)
                return consumeAndWait();
            m_chunk = Chunk::DataEnd;
            break;
        }
        case Chunk::DataEnd: {
            // A lone CR is undecided, so two bytes are awaited unless the one present is an LF.
            // This also makes reading pos + 1 below valid.
            if (m_buffer.size() - pos < 2 && !(m_buffer.size() - pos == 1 && m_buffer[pos] == '\n'))
                return consumeAndWait();
            if (m_buffer[pos] == '\n')
                pos += 1;
            else if (m_buffer[pos] == '\r' && m_buffer[pos + 1] == '\n')
                pos += 2;
            else
                return fail(400, "Bad Request: malformed chunk");
            m_chunk = Chunk::Size;
            break;
        }
        case Chunk::Trailer: {
            const qsizetype newline = m_buffer.indexOf('\n', pos);
            if (newline < 0) {
                if (m_buffer.size() - pos > kMaxTrailerBytes)
                    return fail(431, "Request Header Fields Too Large");
                return consumeAndWait();
            }
            // Trailer lines are read past and not kept; the first empty one ends the request.
            const bool empty = withoutCr(QByteArrayView(m_buffer).sliced(pos, newline - pos)).isEmpty();
            pos = newline + 1;
            if (empty) {
                m_buffer.remove(0, pos);
                return m_state = State::Complete;
            }
            break;
        }
        }
    }
}

HttpRequest HttpRequestReader::takeRequest()
{
    return std::move(m_request);
}

// Resets what belongs to one request and leaves m_buffer, m_limits and bodyLimit alone. It parses
// nothing itself.
void HttpRequestReader::startNext()
{
    m_state = State::Head;
    m_scanned = 0;
    m_requestLineChecked = false;
    m_headBytes = 0;
    m_rawHead.truncate(0);
    m_request = HttpRequest{};
    m_keepAlive = true;
    m_expectContinue = false;
    m_chunked = false;
    m_contentLength = 0;
    m_maxBody = 0;
    m_chunk = Chunk::Size;
    m_chunkLeft = 0;
    m_failureStatus = 0;
    m_failureMessage.clear();
}
