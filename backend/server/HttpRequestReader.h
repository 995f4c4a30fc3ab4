#pragma once

#include "HttpTypes.h"

#include <QByteArray>
#include <functional>

// Reads one HTTP/1.x request from bytes as they arrive: the request line, the headers and a
// body framed by Content-Length or chunked transfer coding. Anything else (bytes that cannot
// be HTTP, an HTTP/0.9 request line, a line or body over its limit, ambiguous framing) ends
// in Failed with the status and message to answer, as soon as the bytes show it. Each byte
// is looked at a bounded number of times.
class HttpRequestReader {
public:
    struct Limits {
        qsizetype maxHeadBytes = 64 * 1024;   // request line and headers together
        int maxHeaders = 100;
        qint64 maxBodyBytes = 1024 * 1024;    // unless bodyLimit says otherwise
    };
    enum class State { Head, Body, Complete, Failed };

    explicit HttpRequestReader(Limits limits);

    // Called once the head is read, before the body: the body limit for this request.
    std::function<qint64(const HttpRequest &head)> bodyLimit;

    // Takes in more bytes; answers the state after them. Bytes beyond one request are kept
    // for the next (see startNext).
    State feed(QByteArrayView data);
    State state() const { return m_state; }

    // After the head: what the request is and how the connection goes on.
    const HttpRequest &request() const { return m_request; }
    bool headRead() const { return m_state == State::Body || m_state == State::Complete; }
    bool keepAlive() const { return m_keepAlive; }
    bool expectsContinue() const { return m_expectContinue; }
    bool isWebSocketUpgrade() const;
    // An upgrade with what a websocket server needs to answer it: "Connection: Upgrade", a key
    // and version 13. Anything less is answered 400 here rather than dropped.
    bool isCompleteWebSocketHandshake() const;
    // The head's bytes as they were read.
    qsizetype headBytes() const { return m_headBytes; }
    const QByteArray &rawHead() const { return m_rawHead; }
    // Bytes taken in and not yet part of a request (after the head: the body read so far).
    const QByteArray &unread() const { return m_buffer; }

    // Complete: the request (with its body). startNext() then reads the next request from the
    // bytes that followed it, keeping the buffers' memory for it.
    HttpRequest takeRequest();
    void startNext();

    // Failed: the status and message to answer with before closing.
    int failureStatus() const { return m_failureStatus; }
    const QByteArray &failureMessage() const { return m_failureMessage; }

private:
    State fail(int status, const QByteArray &message);
    State readHead();
    State readBody();
    State readChunks();
    bool requestLineMayStillBeValid(QByteArrayView line) const;
    State parseHead(QByteArrayView head);

    Limits m_limits;
    State m_state = State::Head;
    QByteArray m_buffer;
    QByteArray m_rawHead;
    qsizetype m_scanned = 0;          // bytes of m_buffer already searched for the head's end
    bool m_requestLineChecked = false;
    qsizetype m_headBytes = 0;
    HttpRequest m_request;
    bool m_keepAlive = true;
    bool m_expectContinue = false;
    bool m_chunked = false;
    qint64 m_contentLength = 0;
    qint64 m_maxBody = 0;
    // chunked transfer coding
    enum class Chunk { Size, Data, DataEnd, Trailer } m_chunk = Chunk::Size;
    qint64 m_chunkLeft = 0;
    int m_failureStatus = 0;
    QByteArray m_failureMessage;
};
