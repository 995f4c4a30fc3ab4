/*
 * Hands out request ids, repeating the last one while the request's compact JSON stays byte for
 * byte the same.
 */
#include "SaveAttempt.h"

#include <QJsonDocument>
#include <QUuid>

QString SaveAttempt::idFor(const QJsonObject &request)
{
    // QJsonObject keeps its keys sorted, so the order of insertion does not change these bytes.
    const QByteArray written = QJsonDocument(request).toJson(QJsonDocument::Compact);
    if (m_id.isEmpty() || written != m_request) {
        m_request = written;
        m_id = newId();
    }
    return m_id;
}

QString SaveAttempt::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
