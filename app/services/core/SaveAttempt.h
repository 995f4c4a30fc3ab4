#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The id of one attempt to store a new document, sent with it as "request_id". The same request
// sent again unchanged (its answer lost on the way back, then pressed again) keeps its id, and
// the server answers with what the first send stored instead of storing it twice. A changed
// request is a new attempt with a new id.
class SaveAttempt {
public:
    QString idFor(const QJsonObject &request);

    // An attempt of its own, for a call that is never repeated by the person. The network layer
    // still repeats it after a broken connection, carrying the same id.
    static QString newId();

private:
    QByteArray m_request;
    QString m_id;
};
