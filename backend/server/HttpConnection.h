#pragma once

#include "HttpRequestReader.h"
#include "HttpTypes.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>

class HttpServer;
class HttpConnection;

// One worker thread's share of the connections. Lives on its thread.
class HttpWorker : public QObject {
    Q_OBJECT
public:
    HttpWorker(HttpServer &server, int index);

    int index() const { return m_index; }
    HttpServer &server() const { return m_server; }
    // Takes a freshly accepted socket descriptor (on this worker's thread).
    void adopt(qintptr descriptor);
    HttpConnection *connection(quint64 id) const { return m_connections.value(id); }
    void forget(quint64 id);
    // The server stops: connections waiting for a request close, the others once answered;
    // the server hears when none is left.
    void stop();

private:
    void reportStoppedOnceEmpty();

    HttpServer &m_server;
    const int m_index;
    quint64 m_nextId = 1;
    QHash<quint64, HttpConnection *> m_connections;
    bool m_stopping = false;
    bool m_reportedStopped = false;
};

// One client connection: reads requests one at a time (HttpRequestReader), hands each to
// its route, writes the answers in order, keeps the connection alive or closes it.
//
// It owns its socket directly rather than through QTcpSocket: an ordinary request then costs
// one read and one write on it. QTcpSocket would ask the size of every arrival first and
// switch its write notifier on and off for every answer, and each switch wakes the event
// loop once more.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(HttpWorker &worker, quint64 id, qintptr descriptor, const QHostAddress &peer);
    ~HttpConnection() override;

    // The answer to request `serial`; ignored when the connection has moved on or closed.
    void respond(quint64 serial, const HttpResponse &response);
    // The server stops: closes now if no request has begun, else after its answer.
    void stop();

private:
    enum class State { Reading, Waiting, Closing };
    void readable();
    void writable();
    void process();
    void dispatch(HttpRequest request);
    void refuse(int status, const QByteArray &message);
    void handOffWebSocket();
    QHostAddress clientOf(const HttpRequest &request) const;
    void startRequest();
    void send(QByteArrayView bytes);
    // After the last answer is written: ends the sending side and reads to the client's end.
    void finishWriting();
    void closeNow();

    HttpWorker &m_worker;
    const quint64 m_id;
    qintptr m_descriptor;
    const QHostAddress m_peer;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    HttpRequestReader m_reader;
    QByteArray m_received;          // one read's bytes; its memory serves every read
    QByteArray m_answer;            // one answer's bytes; its memory serves every answer
    QByteArray m_unsent;            // what the socket has not taken yet
    State m_state = State::Reading;
    quint64 m_serial = 0;
    bool m_headRequest = false;
    bool m_keepAlive = true;
    bool m_freshStart = true;       // the current request's bytes all come from the socket
    bool m_partial = false;         // some bytes of the current request have been read
    bool m_continueSent = false;
    std::function<void()> m_onClientGone;   // the current request's, until it is answered
    QTimer m_timer;
};
