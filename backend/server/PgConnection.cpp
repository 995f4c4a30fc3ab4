/*
 * Wraps libpq in two ways: a blocking connection whose calls return results or throw, and a
 * connection driven by socket notifiers that answers through a callback. On the event-driven one,
 * run() queues a batch and flush() pushes it to the socket; readable() then pulls results, take()
 * sorts them against the queue of sent commands, and finish() hands them to the callback. It
 * carries one batch at a time: run() overwrites the stored callback, so it must not be called
 * while isBusy(). A cancel goes out from a helper thread, and the end of its batch is held back
 * until that thread reports or a timer gives up.
 */
#include "PgConnection.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QVarLengthArray>
#include <algorithm>
#include <libpq-fe.h>
#include <vector>

namespace {

// Where cancels are sent: libpq 15 sends one only blocking, on a connection of its own, which
// must not hold up an event loop. Lives as long as the process: a cancel may still be on its way.
QThreadPool *cancelSenders()
{
    static QThreadPool *threads = [] {
        auto *created = new QThreadPool;
        // PQcancel blocks, so while two are under way a third cancel waits here for a free thread.
        created->setMaxThreadCount(2);
        return created;
    }();
    return threads;
}

} // namespace

// Takes ownership of the result: copies share it, and the last one to go clears it.
PgResult::PgResult(pg_result *result) : m_result(result, PQclear) {}

int PgResult::rows() const { return PQntuples(m_result.get()); }
int PgResult::columns() const { return PQnfields(m_result.get()); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }

// Copies the bytes, so the value outlives the result. SQL NULL comes back as empty just like an
// empty string; isNull() tells them apart.
QByteArray PgResult::value(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QByteArray PgResult::columnName(int column) const { return PQfname(m_result.get(), column); }
// Answers -1 when no column has that name.
int PgResult::column(const char *name) const { return PQfnumber(m_result.get(), name); }

qint64 PgResult::affectedRows() const
{
    const char *tuples = PQcmdTuples(m_result.get());
    // libpq gives the count as text: "5" becomes 5, and the empty text of a command that counts no
    // rows becomes 0.
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
}

PgConnection::PgConnection(const QByteArray &conninfo)
{
    m_conn = PQconnectdb(conninfo.constData());
    // PQconnectdb hands back an object even when connecting failed, and the destructor does not
    // run when a constructor throws, so it is released here. The message belongs to that object
    // and is copied first.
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
    // Looks at local state without asking the server, so a connection lost since the last call may
    // still look healthy. One left inside a transaction, open or failed, does not count as
    // healthy.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

// Copies what it needs, so the caller clears `result` afterwards, not before. `result` may be
// null, as when sending failed: the message then comes from the connection, and the state is 08006
// if the connection is down or XX000 if it is still up.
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
        // Borrowed pointers, valid as long as `params` is. A null pointer is sent as SQL NULL,
        // while an empty array has a non-null pointer and is sent as an empty string.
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

std::vector<PgResult> PgConnection::execInOneTrip(const std::vector<PgStatement> &statements)
{
    if (PQenterPipelineMode(m_conn) != 1)
        throw errorFrom(nullptr, m_conn);
    bool sent = true;
    for (const PgStatement &statement : statements) {
        QVarLengthArray<const char *, 16> values;
        QVarLengthArray<int, 16> lengths;
        for (const PgParam &param : statement.params) {
            values.append(param ? param->constData() : nullptr);
            lengths.append(param ? int(param->size()) : 0);
        }
        // Once one send fails, the rest are skipped. libpq copies the parameters into its own
        // buffer, so the arrays may go at the end of each turn.
        sent = sent && PQsendQueryParams(m_conn, statement.sql.constData(), int(statement.params.size()), nullptr,
                                         values.data(), lengths.data(), nullptr, 0);
    }
    sent = sent && PQpipelineSync(m_conn);
    std::vector<PgResult> results;
    std::optional<PgError> error;
    if (!sent)
        error = errorFrom(nullptr, m_conn);
    // Each statement's result is followed by a null; the sync's own result ends the trip.
    while (sent) {
        pg_result *result = PQgetResult(m_conn);
        if (!result) {
            // On a lost connection PQgetResult keeps answering null and no sync will come; without
            // this check the loop would never end.
            if (PQstatus(m_conn) != CONNECTION_OK) {
                if (!error)
                    error = errorFrom(nullptr, m_conn);
                break;
            }
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            results.emplace_back(result);
            continue;
        }
        // Keeps the first real error. If the second of three statements fails, the first one's
        // result is already stored, the second sets `error`, and the third comes back as aborted
        // and is passed over; the throw below then drops the stored result.
        if (status != PGRES_PIPELINE_ABORTED && !error)
            error = errorFrom(result, m_conn);
        PQclear(result);
    }
    // Comes before the throw, because exec() cannot run while the connection is in pipeline mode.
    PQexitPipelineMode(m_conn);
    if (error)
        throw *error;
    return results;
}

void PgConnection::execScript(const QByteArray &sql)
{
    // PQexec takes several statements in one text, which the parameterised calls do not, and
    // answers the last result or the first failure.
    pg_result *result = PQexec(m_conn, sql.constData());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // A script of comments alone (a migration kept for its history) is empty, not a failure.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        PgError error = errorFrom(result, m_conn);
        if (result)
            PQclear(result);
        throw error;
    }
    PQclear(result);
}

void PgConnection::rollbackQuietly()
{
    // The outcome is ignored so that the exception being handled reaches the caller. A lost
    // connection is not reported as idle either, so ROLLBACK is tried there too and simply fails.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

// ---- PgAsyncConnection --------------------------------------------------------------------

PgAsyncConnection::PgAsyncConnection(const QByteArray &conninfo, QObject *parent) : QObject(parent)
{
    m_conn = PQconnectdb(conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("08006", message);
    }
    PQsetClientEncoding(m_conn, "UTF8");
    // Notices (and the server's farewell when it ends the connection) are not the client's.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    // Pipeline mode is entered once and kept for the connection's life, unlike execInOneTrip(),
    // which leaves it after each trip.
    if (PQsetnonblocking(m_conn, 1) != 0 || PQenterPipelineMode(m_conn) != 1) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("08006", message);
    }
    m_readNotifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(PQsocket(m_conn), QSocketNotifier::Write, this);
    // An idle socket is nearly always writable, so this notifier would fire without pause; flush()
    // turns it on only while output is left over.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PgAsyncConnection::readable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PgAsyncConnection::flush);
    m_cancelReport->connection = this;
    m_cancelGiveUp = new QTimer(this);
    m_cancelGiveUp->setSingleShot(true);
    connect(m_cancelGiveUp, &QTimer::timeout, this, [this] {
        if (!m_endedWhileCancelling)
            return;
        // Cleared before finish(), which would otherwise hold the batch back again and restart the
        // timer.
        m_cancelling = false;
        m_broken = true;
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        finish(std::move(m_error));
    });
}

PgAsyncConnection::~PgAsyncConnection()
{
    {
        // Under the lock, a sender thread either has posted its report already, and Qt drops
        // events posted to a destroyed object, or will find null here and post nothing.
        QMutexLocker lock(&m_cancelReport->mutex);
        m_cancelReport->connection = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
}

void PgAsyncConnection::run(const std::vector<PgStatement> &statements, Done done)
{
    m_done = std::move(done);
    m_results.clear();
    // Moving from an optional leaves it engaged, so the error moved out for the previous batch has
    // to be reset, or this batch would seem to have failed.
    m_error.reset();
    m_endedWhileCancelling = false;
    m_sent.clear();
    if (m_broken) {
        // Here `done` is called before run() returns.
        finish(PgError("08006", QStringLiteral("the database connection was lost")));
        return;
    }
    bool sent = true;
    if (m_forgetPrepared) {
        // A plan the catalogue made stale: every prepared statement goes.
        sent = PQsendQueryParams(m_conn, "DEALLOCATE ALL", 0, nullptr, nullptr, nullptr, nullptr, 0);
        // Each command sent gets an entry, even one whose answer nobody wants, because readable()
        // drops one entry per command; a missing entry would shift the results that follow.
        m_sent.push_back({Sent::Kind::Other, {}, {}});
        m_prepared.clear();
        m_forgetPrepared = false;
    }
    // Room for the batch's new statements, made first, before anything in the batch can fail.
    // A batch of more new texts than the limit keeps them all until the next batch. Counted
    // without allocating: this runs for every request, and a batch is a few statements.
    qsizetype fresh = 0;
    for (auto it = statements.begin(); it != statements.end(); ++it) {
        const auto sameText = [&](const PgStatement &earlier) { return earlier.sql == it->sql; };
        // Counts distinct texts not yet prepared: for a batch A, B, A with B already prepared,
        // `fresh` is 1.
        fresh += !m_prepared.contains(it->sql) && std::none_of(statements.begin(), it, sameText);
    }
    // With 127 kept and 3 new, 130 is over the limit of 128, so the two least recently used go:
    // 125 + 3 = 128.
    while (sent && fresh > 0 && !m_prepared.isEmpty() && m_prepared.size() + fresh > kPreparedLimit) {
        auto oldest = m_prepared.begin();
        for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        sent = PQsendQueryParams(m_conn, "DEALLOCATE " + oldest->name, 0, nullptr, nullptr, nullptr, nullptr, 0);
        m_sent.push_back({Sent::Kind::Other, {}, {}});
        m_prepared.erase(oldest);
    }
    for (const PgStatement &statement : statements)
        sent = sent && send(statement);
    if (!sent || !PQpipelineSync(m_conn)) {
        // Commands already queued in libpq cannot be taken back, so a half-sent batch costs the
        // whole connection.
        breakWith(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    flush();
}

// Queues one statement, preceded by its preparation if the text is new. Entries go into m_sent in
// the order the commands go out, which is the order their results return.
bool PgAsyncConnection::send(const PgStatement &statement)
{
    QByteArray name;
    if (auto found = m_prepared.find(statement.sql); found != m_prepared.end()) {
        found->lastUse = ++m_clock;
        name = found->name;
    } else if (const QByteArray *pending = preparingNow(statement.sql)) {
        name = *pending; // the same text earlier in this batch: prepared once
    } else {
        name = "zentu_" + QByteArray::number(++m_nextName);
        // The text enters m_prepared in take(), once the server has confirmed it, so a failed
        // preparation is not remembered. Until then preparingNow() finds it: a new text used twice
        // in a batch goes out as Prepare, Execute, Execute.
        if (!PQsendPrepare(m_conn, name.constData(), statement.sql.constData(), int(statement.params.size()), nullptr))
            return false;
        m_sent.push_back({Sent::Kind::Prepare, statement.sql, name});
    }
    // On the stack for the usual few parameters: nothing allocated per statement.
    QVarLengthArray<const char *, 16> values;
    QVarLengthArray<int, 16> lengths;
    for (const PgParam &param : statement.params) {
        values.append(param ? param->constData() : nullptr);
        lengths.append(param ? int(param->size()) : 0);
    }
    if (!PQsendQueryPrepared(m_conn, name.constData(), int(statement.params.size()), values.data(), lengths.data(),
                             nullptr, 0))
        return false;
    m_sent.push_back({Sent::Kind::Execute, {}, name});
    return true;
}

const QByteArray *PgAsyncConnection::preparingNow(const QByteArray &sql) const
{
    for (const Sent &sent : m_sent)
        if (sent.kind == Sent::Kind::Prepare && sent.sql == sql)
            return &sent.name;
    return nullptr;
}

void PgAsyncConnection::flush()
{
    if (m_broken)
        return;
    // Answers 0 when everything went out, 1 when the socket took only part, and -1 on failure. In
    // the middle case the write notifier calls back here once there is room.
    const int pending = PQflush(m_conn);
    if (pending < 0) {
        breakWith(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    m_writeNotifier->setEnabled(pending == 1);
}

void PgAsyncConnection::readable()
{
    if (m_broken)
        return;
    if (!PQconsumeInput(m_conn)) {
        breakWith(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        return;
    }
    // The server may stop reading while its own answers wait to be read; now that some were taken
    // in, it may accept more of the batch.
    if (m_writeNotifier->isEnabled())
        flush();
    // Notifications are thrown away; left alone they would pile up inside libpq.
    while (PGnotify *notice = PQnotifies(m_conn))
        PQfreemem(notice);
    if (!m_done || m_endedWhileCancelling)
        return;
    // Each command's results are followed by a null; the sync's own result ends the batch.
    int nulls = 0;
    while (m_done && !PQisBusy(m_conn)) {
        PGresult *result = PQgetResult(m_conn);
        if (!result) {
            // One null closes a command, while two in a row mean there is nothing more to fetch
            // for now. For one new statement the sequence is the Prepare result, null, the Execute
            // result, null, sync: each null drops an entry of m_sent, and the sync finishes the
            // batch.
            if (++nulls > 1)
                return;
            if (!m_sent.empty())
                m_sent.pop_front();
            continue;
        }
        nulls = 0;
        if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            finish(std::move(m_error));
            return;
        }
        take(result);
    }
}

// Owns `result`: it is either kept as an answer or cleared. Only Execute results reach the caller,
// so the answers line up with the statements given to run(), without the preparations and
// deallocations in between.
void PgAsyncConnection::take(pg_result *result)
{
    const Sent::Kind kind = m_sent.empty() ? Sent::Kind::Other : m_sent.front().kind;
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_PIPELINE_ABORTED) {
        PQclear(result);
        return;
    }
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        if (kind == Sent::Kind::Execute) {
            m_results.emplace_back(result);
            return;
        }
        // A prepared statement belongs to the session and survives a rollback, so it stays valid
        // even if the batch fails later.
        if (kind == Sent::Kind::Prepare)
            m_prepared.insert(m_sent.front().sql, Prepared{m_sent.front().name, ++m_clock});
        PQclear(result);
        return;
    }
    if (!m_error)
        m_error = PgConnection::errorFrom(result, m_conn);
    // "cached plan must not change result type": the prepared statements are forgotten.
    if (m_error->sqlState == "0A000" || m_error->sqlState == "26000")
        m_forgetPrepared = true;
    PQclear(result);
}

void PgAsyncConnection::cancel()
{
    // Does nothing without a running batch, or when a cancel is already under way.
    if (!m_done || m_cancelling || m_endedWhileCancelling || m_broken)
        return;
    // The request is a copy of what is needed to reach the server, so the sender thread never
    // touches m_conn, which may be closed meanwhile.
    PGcancel *request = PQgetCancel(m_conn);
    if (!request)
        return;
    m_cancelling = true;
    cancelSenders()->start([request, report = m_cancelReport] {
        char why[256] = {};
        if (!PQcancel(request, why, sizeof why))
            qWarning() << "a statement could not be cancelled:" << why;
        PQfreeCancel(request);
        QMutexLocker lock(&report->mutex);
        // Reports even when PQcancel failed, since the batch may be waiting for this. The call is
        // queued, so cancelDelivered() runs on the connection's own thread.
        if (PgAsyncConnection *connection = report->connection)
            QMetaObject::invokeMethod(connection, [connection] { connection->cancelDelivered(); }, Qt::QueuedConnection);
    });
}

void PgAsyncConnection::cancelDelivered()
{
    m_cancelling = false;
    m_cancelGiveUp->stop();
    // If the batch is still running, its results end it as usual. A report that arrives after the
    // timer gave up finds the flag cleared, so the callback is not run twice.
    if (m_endedWhileCancelling)
        finish(std::move(m_error));
}

void PgAsyncConnection::finish(std::optional<PgError> error)
{
    // The server has received the cancel once PQcancel returns; until then the batch is not
    // over for the pool, so the connection takes no next batch that the cancel could stop.
    if (m_cancelling) {
        // m_done stays set, so isBusy() still holds, and m_error keeps the outcome until
        // cancelDelivered() or the timer calls finish() again.
        m_endedWhileCancelling = true;
        m_error = std::move(error);
        // A cancel that cannot reach the server (a stalled network) would hold the connection
        // for good: past a while the connection is given up, and its pool opens another.
        m_cancelGiveUp->start(kCancelWaitMs);
        return;
    }
    m_endedWhileCancelling = false;
    // The callback is taken out and m_done emptied before the call, so the connection no longer
    // counts as busy and `done` may start the next batch on it at once.
    Done done = std::move(m_done);
    m_done = nullptr;
    std::vector<PgResult> results = std::move(m_results);
    m_results.clear();
    if (done)
        done(std::move(results), std::move(error));
}

// Marks the connection unusable for good. The notifiers go off first because a closed socket would
// keep signalling. With no batch running nobody is told, and the loss shows through isBroken();
// with a cancel on its way, finish() still holds the error back.
void PgAsyncConnection::breakWith(const QString &why)
{
    m_broken = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (m_done)
        finish(PgError("08006", why.isEmpty() ? QStringLiteral("the database connection was lost") : why));
}
