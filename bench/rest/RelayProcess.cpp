/*
 * Runs RelayFloor in a child process and talks to it over the standard streams. The constructor
 * sends one JSON line and waits for one line with the port; closing the child's input later tells
 * it to stop. Both sides must agree on the JSON keys and on the base64 form of the parameters.
 */
#include "RelayProcess.h"

#include "RelayFloor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <iostream>
#include <string>

namespace {

constexpr int kStartMs = 30'000;

// Parameters go as base64, so that any byte (or none: null) crosses unchanged.
QByteArray describe(const QByteArray &conninfo, const std::vector<PgStatement> &statements)
{
    QJsonArray list;
    for (const PgStatement &statement : statements) {
        QJsonArray params;
        for (const PgParam &param : statement.params)
            params.append(param ? QJsonValue(QString::fromLatin1(param->toBase64())) : QJsonValue());
        list.append(QJsonObject{{"sql", QString::fromUtf8(statement.sql)}, {"params", params}});
    }
    return QJsonDocument(QJsonObject{{"conninfo", QString::fromUtf8(conninfo)}, {"statements", list}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

RelayProcess::RelayProcess(const QByteArray &conninfo, const std::vector<PgStatement> &statements)
{
    // Only error output is forwarded; standard output stays piped, as the port is read from it.
    m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    if (!m_child.waitForStarted(kStartMs))
        return;
    // Compact JSON holds no raw line breaks, so the child's single getline takes all of it.
    m_child.write(describe(conninfo, statements) + '\n');
    m_child.waitForBytesWritten(kStartMs);
    while (!m_child.canReadLine() && m_child.waitForReadyRead(kStartMs)) {
    }
    // A timeout or an early exit leaves no number to read, which gives port 0.
    m_port = quint16(m_child.readLine().trimmed().toUInt());
    if (m_port == 0)
        QTextStream(stderr) << "the relay floor did not start" << Qt::endl;
}

RelayProcess::~RelayProcess()
{
    if (m_child.state() == QProcess::NotRunning)
        return;
    // Its serving threads end as their clients close, which they all have by now.
    m_child.closeWriteChannel();
    if (!m_child.waitForFinished(kStartMs))
        m_child.kill();
    m_child.waitForFinished(kStartMs);
}

int RelayProcess::serveFromStandardInput()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return 2;
    const QJsonObject setup = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    std::vector<PgStatement> statements;
    for (const QJsonValue &entry : setup.value("statements").toArray()) {
        PgStatement statement;
        statement.sql = entry["sql"].toString().toUtf8();
        for (const QJsonValue &param : entry["params"].toArray())
            statement.params.append(param.isNull() ? PgParam() : PgParam(QByteArray::fromBase64(param.toString().toLatin1())));
        statements.push_back(std::move(statement));
    }
    const RelayFloor floor(setup.value("conninfo").toString().toUtf8(), std::move(statements));
    // std::endl flushes, without which the parent could wait in vain for the port.
    std::cout << floor.port() << std::endl;
    if (floor.port() == 0)
        return 1;
    // Blocks until the input closes; returning then destroys floor, which waits for its serving
    // threads.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
