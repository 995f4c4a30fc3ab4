#include "PgbenchRun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

// The statements as a pgbench script: each $n becomes the variable :pN, given with -D, so
// pgbench binds the same parameters the server binds instead of literals in the text.
bool writeScript(QFile &script, const std::vector<PgStatement> &statements, QStringList &defines)
{
    static const QRegularExpression placeholder(QStringLiteral("\\$(\\d+)"));
    QByteArray text = "\\startpipeline\n";
    for (size_t s = 0; s < statements.size(); ++s) {
        const PgStatement &statement = statements[s];
        QString sql = QString::fromUtf8(statement.sql).simplified();
        sql.replace(placeholder, QStringLiteral(":s%1p\\1").arg(s));
        text += sql.toUtf8() + ";\n";
        for (qsizetype p = 0; p < statement.params.size(); ++p) {
            if (!statement.params[p])
                return false;   // pgbench has no NULL variable
            defines << "-D" << QStringLiteral("s%1p%2=%3").arg(s).arg(p + 1).arg(QString::fromUtf8(*statement.params[p]));
        }
    }
    text += "\\endpipeline\n";
    return script.write(text) == text.size() && script.flush();
}

// The rate and p99 from pgbench's per-transaction log (client, transaction, latency in
// microseconds, script, end in seconds and microseconds), counted from the moment the last
// client had finished its first transaction: pgbench's own clock runs from before its clients
// connected, which at 64 clients on a busy machine takes seconds.
PgbenchFigures figuresFromLogs(const QString &folder)
{
    struct Transaction {
        double endSeconds;
        double latencyMs;
    };
    std::vector<Transaction> transactions;
    QHash<QByteArray, double> firstEnd;   // per client
    for (const QFileInfo &log : QDir(folder).entryInfoList({QStringLiteral("tx.*")}, QDir::Files)) {
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
            if (fields.size() < 6)
                continue;
            const double end = fields[4].toDouble() + fields[5].toDouble() / 1e6;
            transactions.push_back({end, fields[2].toDouble() / 1000});
            const QByteArray key = log.fileName().toUtf8() + ':' + fields[0];
            if (!firstEnd.contains(key) || end < firstEnd[key])
                firstEnd[key] = end;
        }
    }
    if (transactions.empty())
        return {};
    double allStarted = 0, last = 0;
    for (const double end : firstEnd)
        allStarted = std::max(allStarted, end);
    std::vector<double> latencies;
    for (const Transaction &transaction : transactions) {
        last = std::max(last, transaction.endSeconds);
        if (transaction.endSeconds > allStarted)
            latencies.push_back(transaction.latencyMs);
    }
    if (latencies.empty() || last <= allStarted)
        return {};
    const size_t index = std::min(latencies.size() - 1, size_t(std::ceil(0.99 * double(latencies.size()))) - 1);
    std::nth_element(latencies.begin(), latencies.begin() + qsizetype(index), latencies.end());
    return {double(latencies.size()) / (last - allStarted), latencies[index]};
}

} // namespace

PgbenchFigures runPgbench(const QByteArray &dbUrl, const std::vector<PgStatement> &statements, int clients, double seconds)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pgbench"));
    QTemporaryDir folder;
    if (program.isEmpty() || !folder.isValid())
        return {};
    // Time for the clients to connect first, beyond the measured seconds.
    const int runSeconds = qMax(1, qRound(seconds)) + 2 + clients / 8;
    QFile script(folder.filePath(QStringLiteral("script.sql")));
    QStringList arguments{"-n", "-M", "prepared", "-c", QString::number(clients), "-j", QString::number(clients),
                          "-T", QString::number(runSeconds), "--log",
                          "--log-prefix=" + folder.filePath(QStringLiteral("tx"))};
    if (!script.open(QIODevice::WriteOnly) || !writeScript(script, statements, arguments))
        return {};
    arguments << "-f" << script.fileName() << QString::fromUtf8(dbUrl);
    QProcess pgbench;
    pgbench.start(program, arguments);
    if (!pgbench.waitForFinished(runSeconds * 1000 + 60'000) || pgbench.exitCode() != 0) {
        QTextStream(stderr) << "pgbench failed: " << pgbench.readAllStandardError().left(300) << Qt::endl;
        return {};
    }
    return figuresFromLogs(folder.path());
}
