#include "PgConnection.h"

#include <libpq-fe.h>
#include <vector>

PgResult::PgResult(pg_result *result) : m_result(result, PQclear) {}

int PgResult::rows() const { return PQntuples(m_result.get()); }
int PgResult::columns() const { return PQnfields(m_result.get()); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }

QByteArray PgResult::value(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QByteArray PgResult::columnName(int column) const { return PQfname(m_result.get(), column); }
int PgResult::column(const char *name) const { return PQfnumber(m_result.get(), name); }

qint64 PgResult::affectedRows() const
{
    const char *tuples = PQcmdTuples(m_result.get());
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
}

PgConnection::PgConnection(const QByteArray &conninfo)
{
    m_conn = PQconnectdb(conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("08006", message);
    }
    PQsetClientEncoding(m_conn, "UTF8");
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConnection::isHealthy() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgError PgConnection::errorFrom(pg_result *result, pg_conn *conn)
{
    auto field = [result](int code) {
        const char *value = result ? PQresultErrorField(result, code) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    };
    QByteArray state = field(PG_DIAG_SQLSTATE).toUtf8();
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (state.isEmpty())
        state = PQstatus(conn) == CONNECTION_OK ? "XX000" : "08006";
    return PgError(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

PgResult PgConnection::exec(const QByteArray &sql, const QList<PgParam> &params)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    for (const PgParam &param : params) {
        values.push_back(param ? param->constData() : nullptr);
        lengths.push_back(param ? int(param->size()) : 0);
    }
    pg_result *result = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr,
                                     values.data(), lengths.data(), nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgError error = errorFrom(result, m_conn);
        if (result)
            PQclear(result);
        throw error;
    }
    return PgResult(result);
}

void PgConnection::execScript(const QByteArray &sql)
{
    pg_result *result = PQexec(m_conn, sql.constData());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PgError error = errorFrom(result, m_conn);
        if (result)
            PQclear(result);
        throw error;
    }
    PQclear(result);
}

void PgConnection::rollbackQuietly()
{
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}
