#include "PgbenchRun.h"

#include <QDir>
#include <QFile>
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

// The latencies (microseconds, third field) of every transaction pgbench logged.
double p99FromLogs(const QString &folder)
{
    std::vector<double> micros;
    for (const QFileInfo &log : QDir(folder).entryInfoList({QStringLiteral("tx.*")}, QDir::Files)) {
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().split(' ');
            if (fields.size() > 2)
                micros.push_back(fields[2].toDouble());
        }
    }
    if (micros.empty())
        return 0;
    const size_t index = std::min(micros.size() - 1, size_t(std::ceil(0.99 * double(micros.size()))) - 1);
    std::nth_element(micros.begin(), micros.begin() + qsizetype(index), micros.end());
    return micros[index] / 1000;
}

} // namespace

PgbenchFigures runPgbench(const QByteArray &dbUrl, const std::vector<PgStatement> &statements, int clients, double seconds)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pgbench"));
    QTemporaryDir folder;
    if (program.isEmpty() || !folder.isValid())
        return {};
    QFile script(folder.filePath(QStringLiteral("script.sql")));
    QStringList arguments{"-n", "-M", "prepared", "-c", QString::number(clients), "-j", QString::number(clients),
                          "-T", QString::number(qMax(1, qRound(seconds))), "--log",
                          "--log-prefix=" + folder.filePath(QStringLiteral("tx"))};
    if (!script.open(QIODevice::WriteOnly) || !writeScript(script, statements, arguments))
        return {};
    arguments << "-f" << script.fileName() << QString::fromUtf8(dbUrl);
    QProcess pgbench;
    pgbench.start(program, arguments);
    if (!pgbench.waitForFinished(int(seconds * 1000) + 60'000) || pgbench.exitCode() != 0) {
        QTextStream(stderr) << "pgbench failed: " << pgbench.readAllStandardError().left(300) << Qt::endl;
        return {};
    }
    static const QRegularExpression tps(QStringLiteral("tps = ([0-9.]+)"));
    const QRegularExpressionMatch rate = tps.match(QString::fromUtf8(pgbench.readAllStandardOutput()));
    if (!rate.hasMatch())
        return {};
    return {rate.captured(1).toDouble(), p99FromLogs(folder.path())};
}
