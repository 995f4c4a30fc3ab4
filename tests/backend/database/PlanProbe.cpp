#include "PlanProbe.h"

#include "TestBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <libpq-fe.h>

PlanProbe::PlanProbe() : m_db(TestBackend::admin())
{
    PQsetNoticeProcessor(
        m_db->raw(),
        [](void *notices, const char *message) { static_cast<QStringList *>(notices)->append(QString::fromUtf8(message)); },
        &m_notices);
}

void PlanProbe::beginAs(const QString &userId, const QStringList &hiddenIndexes)
{
    m_db->exec("BEGIN");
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
        text = m_db->exec("EXPLAIN (VERBOSE, FORMAT JSON) " + sql).value(0, 0);
    } catch (...) {
        m_db->exec("ROLLBACK");
        throw;
    }
    m_db->exec("ROLLBACK");
    return QJsonDocument::fromJson(text).array().first().toObject().value("Plan").toObject();
}

QStringList PlanProbe::innerPlans(const QByteArray &sql, const QString &userId, const QList<PgParam> &params,
                                  const QStringList &hidden)
{
    m_db->exec("LOAD 'auto_explain'");
    m_db->exec("SET auto_explain.log_min_duration = 0");
    m_db->exec("SET auto_explain.log_nested_statements = on");
    m_db->exec("SET auto_explain.log_level = notice");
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
        if (relationship != "InitPlan" && relationship != "SubPlan")
            collect(plan, call, found);
    }
}

} // namespace

QStringList perRowWork(const QJsonObject &plan, const QStringList &functions)
{
    QStringList escaped;
    for (const QString &name : functions)
        escaped << QRegularExpression::escape(name);
    const QRegularExpression call(QStringLiteral("(?<![\\w])(?:%1)\\(").arg(escaped.join('|')));
    QStringList found;
    collect(plan, call, found);
    return found;
}
