#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// A loopback relay in front of a server, on the test's own event loop. A request whose first
// line holds `marked` reaches the server and is served, but the connection drops before its
// client has the answer: the request was carried out and its answer lost on the way back, as
// over a failing network. The next `count` such requests are cut this way; everything else
// passes untouched.
class AnswerDroppingProxy : public QObject {
public:
    enum class Cut {
        BeforeTheAnswer,  // nothing of the answer arrives (an HTTP client may send the request again)
        InsideTheAnswer,  // its status line arrives, then nothing (the client reports a failure)
    };

    AnswerDroppingProxy(const QUrl &server, QByteArray marked);

    QString url() const;
    void dropNextAnswers(int count, Cut cut)
    {
        m_drops = count;
        m_cut = cut;
    }
    int dropsLeft() const { return m_drops; }
    // Marked requests that reached the server.
    int markedRequests() const { return m_marked; }

private:
    void relay(QTcpSocket *client);

    QUrl m_server;
    QByteArray m_markedText;
    QTcpServer m_listener;
    int m_drops = 0;
    Cut m_cut = Cut::InsideTheAnswer;
    int m_marked = 0;
};
