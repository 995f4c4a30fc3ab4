#include "SaveAttempt.h"

#include <QJsonDocument>
#include <QUuid>

QString SaveAttempt::idFor(const QJsonObject &request)
{
    const QByteArray written = QJsonDocument(request).toJson(QJsonDocument::Compact);
    if (m_id.isEmpty() || written != m_request) {
        m_request = written;
        m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return m_id;
}
