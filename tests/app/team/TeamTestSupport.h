#pragma once

#include "BackendClient.h"
#include "SignedInClient.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A user of the local backend with an address of their own.
struct Person {
    QString id;
    QString email;

    static Person create();
};

// Signs `person` in on the process-wide client with a real access token, as after a restart of
// a signed-in app, and points the REST service at the local backend. On the way out the
// business context, the team channel and the table channels are dropped.
class Session {
public:
    explicit Session(const Person &person, const QString &baseUrl = {});
    ~Session();

private:
    std::unique_ptr<SignedInClient> m_client;
};

// Creates a business of `owner` through the REST service's own operation; answers its id.
QString createBusiness(const Person &owner, const QString &name);
// Invites `member` to the business with these permission keys and lets them claim the invite;
// answers the membership id.
qint64 joinBusiness(const Person &owner, const QString &businessId, const Person &member,
                    const QStringList &permissions);

// A second backend client of its own, signed in as someone else, on one team channel: it records
// the actions it hears and can send.
class TeamPeer {
public:
    TeamPeer(const Person &person, const QString &businessId);
    ~TeamPeer();

    // True once joined; false when the server refused the join (a non-member).
    bool waitUntilJoined();
    bool waitForRefusal();
    RealtimeChannel::SendResult send(const QString &action);
    QStringList actions;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<BackendClient> m_client;
    RealtimeChannel *m_channel = nullptr;
    bool m_refused = false;
};

// Stands between the client and the local backend and answers some database functions itself
// (as a backend without them, or with a broken reply); everything else passes through.
class FunctionOutageProxy : public QAbstractHttpServer {
public:
    struct Answer {
        int status;
        QByteArray body;
    };
    FunctionOutageProxy();
    // "http://127.0.0.1:<port>"
    QString url() const;
    void answer(const QString &function, Answer answer) { m_answers.insert(function, answer); }
    // Functions a request reached the proxy for, in order (answered or passed on).
    QStringList calledFunctions;

    static Answer missing(const QString &function);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    QHash<QString, Answer> m_answers;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
};
