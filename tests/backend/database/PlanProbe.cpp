/*
 * Runs statements on one admin connection and turns the plans PostgreSQL reports into answers for
 * tests. Each probe opens a transaction, may hide indexes and take on a user's role, runs its
 * statement and rolls back, so nothing the statement wrote is kept. The plan of the statement
 * itself comes back as EXPLAIN's JSON, while plans of statements inside functions arrive as
 * auto_explain notices gathered in a list shared by the probes. The free functions walk such
 * plans, JSON as a tree and text line by line, to count rows read or find work repeated per row.
 */
#include "PlanProbe.h"

#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <libpq-fe.h>

PlanProbe::PlanProbe() : m_db(TestBackend::admin())
{
    // The connection keeps the address of m_notices, so the probe must stay where it was built
    // while the connection is in use.
    PQsetNoticeProcessor(
        m_db->raw(),
        [](void *notices, const char *message) { static_cast<QStringList *>(notices)->append(QString::fromUtf8(message)); },
        &m_notices);
}

// Opens the transaction that the caller must end with ROLLBACK, which also undoes the hidden
// indexes, the role and the claims.
void PlanProbe::beginAs(const QString &userId, const QStringList &hiddenIndexes)
{
    m_db->exec("BEGIN");
    // The planner passes over an index marked invalid. Writing to the catalogue needs full rights,
    // so this comes before the role changes.
    if (!hiddenIndexes.isEmpty())
        m_db->exec("UPDATE pg_index SET indisvalid = false WHERE indexrelid = ANY ($1::regclass[])",
                   {"{" + hiddenIndexes.join(',').toUtf8() + "}"});
    if (userId.isEmpty())
        return;
    const QByteArray claims = QJsonDocument(QJsonObject{{"sub", userId}, {"role", "authenticated"}})
                                  .toJson(QJsonDocument::Compact);
    m_db->exec("SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)", {claims});
}

QJsonObject PlanProbe::explain(const QByteArray &sql, const QString &userId)
{
    beginAs(userId);
    QByteArray text;
    try {
        // Plain EXPLAIN plans the statement without running it. No parameters are sent, so values
        // must already stand in the text.
        text = m_db->exec("EXPLAIN (VERBOSE, FORMAT JSON) " + sql).value(0, 0);
    } catch (...) {
        // After an error PostgreSQL refuses further statements until the transaction ends, so the
        // connection is freed for the next probe before the error goes on.
        m_db->exec("ROLLBACK");
        throw;
    }
    m_db->exec("ROLLBACK");
    return QJsonDocument::fromJson(text).array().first().toObject().value("Plan").toObject();
}

QJsonObject PlanProbe::explainAnalyzed(const QByteArray &sql, const QString &userId, const QList<PgParam> &params,
                                        const QStringList &settings)
{
    beginAs(userId);
    QByteArray text;
    try {
        for (const QString &setting : settings)
            m_db->exec("SET LOCAL " + setting.toUtf8());
        // ANALYZE really runs the statement, so its writes last until the rollback.
        text = m_db->exec("EXPLAIN (ANALYZE, FORMAT JSON) " + sql, params).value(0, 0);
    } catch (...) {
        m_db->exec("ROLLBACK");
        throw;
    }
    m_db->exec("ROLLBACK");
    return QJsonDocument::fromJson(text).array().first().toObject().value("Plan").toObject();
}

QStringList PlanProbe::innerPlansAnalyzed(const QByteArray &sql, const QString &userId, const QList<PgParam> &params)
{
    // Loading the module and changing its settings need full rights, so all of this comes before
    // beginAs gives them up.
    m_db->exec("LOAD 'auto_explain'");
    m_db->exec("SET auto_explain.log_min_duration = 0");
    m_db->exec("SET auto_explain.log_nested_statements = on");
    m_db->exec("SET auto_explain.log_analyze = on");
    // At the module's default level, log, the plans would not reach a client with default message
    // settings.
    m_db->exec("SET auto_explain.log_level = notice");
    // The list then holds this run's plans only, though those of beginAs's own queries and of the
    // outer statement are among them.
    m_notices.clear();
    beginAs(userId);
    try {
        m_db->exec(sql, params);
    } catch (...) {
        m_db->exec("ROLLBACK");
        throw;
    }
    m_db->exec("ROLLBACK");
    // These were set outside the transaction, so the rollback leaves them in force; log_analyze
    // would otherwise add run figures to a later innerPlans.
    m_db->exec("RESET auto_explain.log_min_duration");
    m_db->exec("RESET auto_explain.log_analyze");
    return m_notices;
}

QStringList PlanProbe::innerPlans(const QByteArray &sql, const QString &userId, const QList<PgParam> &params,
                                  const QStringList &hidden)
{
    m_db->exec("LOAD 'auto_explain'");
    m_db->exec("SET auto_explain.log_min_duration = 0");
    m_db->exec("SET auto_explain.log_nested_statements = on");
    m_db->exec("SET auto_explain.log_level = notice");
    // This makes sequential scans costly, not impossible: one still appears where no visible index
    // can serve.
    m_db->exec("SET enable_seqscan = off");
    // A plan that sorts a few rows costs about the same as reading them in index order, so on the
    // small tables of a shared test database the choice followed whatever statistics other tests
    // had left; with sorting costed high, an index that gives the order wins whenever one is
    // visible.
    m_db->exec("SET enable_sort = off");
    m_notices.clear();
    beginAs(userId, hidden);
    try {
        m_db->exec(sql, params);
    } catch (...) {
        m_db->exec("ROLLBACK");
        throw;
    }
    m_db->exec("ROLLBACK");
    m_db->exec("RESET auto_explain.log_min_duration");
    m_db->exec("RESET enable_seqscan");
    m_db->exec("RESET enable_sort");
    return m_notices;
}

// Plans are searched by bare name, so a name that pg_catalog also uses is left out; otherwise
// calls of the built-in would be reported.
QStringList ownFunctionNames(PgConnection &db)
{
    const PgResult rows = db.exec(
        "SELECT DISTINCT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        " WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "   AND NOT EXISTS (SELECT 1 FROM pg_proc q WHERE q.pronamespace = 'pg_catalog'::regnamespace "
        "                                             AND q.proname = p.proname)");
    QStringList names;
    for (int i = 0; i < rows.rows(); ++i)
        names << rows.text(i, 0);
    return names;
}

namespace {

void collect(const QJsonObject &node, const QRegularExpression &call, QStringList &found)
{
    // "SubPlan 2" matches and "hashed SubPlan 2" does not.
    static const QRegularExpression rerun(QStringLiteral("(?<!hashed )SubPlan \\d+"));
    // A join's conditions name what its inputs computed (a set function's output reads like a
    // call), so calls are looked for where rows are read: in the scans of tables.
    const bool scan = node.contains("Relation Name");
    for (const char *field : {"Filter", "Index Cond", "Recheck Cond", "Join Filter", "Hash Cond", "Merge Cond", "TID Cond"}) {
        const QString text = node.value(QLatin1String(field)).toString();
        if (!text.isEmpty() && ((scan && text.contains(call)) || text.contains(rerun)))
            found << node.value("Node Type").toString() + ": " + field + ": " + text;
    }
    for (const QJsonValue &child : node.value("Plans").toArray()) {
        const QJsonObject plan = child.toObject();
        const QString relationship = plan.value("Parent Relationship").toString();
        // A sub-plan that is run again is already reported from the condition naming it, so its
        // own nodes need no visit.
        if (relationship != "InitPlan" && relationship != "SubPlan")
            collect(plan, call, found);
    }
}

} // namespace

// Sums over the whole tree, sub-plans included. The figures are averages per loop, hence the
// product: 1 row answered and 2 filtered out over 300 loops make 900.
qint64 rowsTakenFrom(const QJsonObject &plan, const QString &table)
{
    qint64 rows = 0;
    if (plan.value("Relation Name").toString() == table) {
        const qint64 loops = plan.value("Actual Loops").toInteger(1);
        for (const char *field : {"Actual Rows", "Rows Removed by Filter", "Rows Removed by Index Recheck"})
            rows += plan.value(QLatin1String(field)).toInteger() * loops;
    }
    for (const QJsonValue &child : plan.value("Plans").toArray())
        rows += rowsTakenFrom(child.toObject(), table);
    return rows;
}

qint64 rowsReadThrough(const QStringList &plans, const QString &index)
{
    // A scan's line, then its details (conditions, rows its filter put aside) indented under it
    // until the next node.
    const QRegularExpression scan(QStringLiteral("^(\\s*)(?:->\\s+)?\\S.*Scan using %1 .*\\(actual [^)]*rows=(\\d+) loops=(\\d+)\\)")
                                      .arg(QRegularExpression::escape(index)));
    const QRegularExpression removed(QStringLiteral("^\\s*Rows Removed by (?:Filter|Index Recheck): (\\d+)"));
    qint64 rows = 0;
    for (const QString &plan : plans) {
        const QStringList lines = plan.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = scan.match(lines[i]);
            if (!match.hasMatch())
                continue;
            const qint64 loops = match.captured(3).toLongLong();
            // The pattern takes rows from the "actual" part, not the estimate. With rows=2 loops=3
            // this adds 6, and a detail line "Rows Removed by Filter: 4" adds 12 more.
            rows += match.captured(2).toLongLong() * loops;
            const qsizetype depth = match.captured(1).size();
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                const QString &line = lines[j];
                qsizetype lead = 0;
                while (lead < line.size() && line[lead].isSpace())
                    ++lead;
                // A line indented no deeper than the scan, or an arrow opening a child node, ends
                // the details, so another node's removed rows are not counted here.
                if (lead <= depth || QStringView(line).mid(lead).startsWith(QLatin1String("->")))
                    break;
                const QRegularExpressionMatch put = removed.match(line);
                if (put.hasMatch())
                    rows += put.captured(1).toLongLong() * loops;
            }
        }
    }
    return rows;
}

QStringList perRowWork(const QJsonObject &plan, const QStringList &functions)
{
    QStringList escaped;
    for (const QString &name : functions)
        escaped << QRegularExpression::escape(name);
    // The look-behind keeps a name from matching the tail of a longer one: "can_read" is found in
    // "public.can_read(" but not in "user_can_read(". The list must not be empty, or a bare
    // parenthesis would match.
    const QRegularExpression call(QStringLiteral("(?<![\\w])(?:%1)\\(").arg(escaped.join('|')));
    QStringList found;
    collect(plan, call, found);
    return found;
}
