#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QSocketNotifier;
class QTimer;

struct pg_conn;
struct pg_result;

// A failure reported by PostgreSQL, with the fields the REST layer passes on.
struct PgError : std::runtime_error {
    QByteArray sqlState;
    QString message;
    QString detail;
    QString hint;
    PgError(QByteArray state, QString msg, QString det = {}, QString hnt = {})
        : std::runtime_error(msg.toStdString()), sqlState(std::move(state)), message(std::move(msg)),
          detail(std::move(det)), hint(std::move(hnt)) {}
};

// A text parameter of a statement; std::nullopt is SQL NULL.
using PgParam = std::optional<QByteArray>;

class PgResult {
public:
    explicit PgResult(pg_result *result);
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    QByteArray columnName(int column) const;
    int column(const char *name) const;
    qint64 affectedRows() const;

private:
    std::shared_ptr<pg_result> m_result;
};

// A statement of a pipeline: its text and bound text parameters.
struct PgStatement {
    QByteArray sql;
    QList<PgParam> params;
};

// One libpq connection; every call throws PgError on failure.
class PgConnection {
public:
    explicit PgConnection(const QByteArray &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // One statement with bound text parameters ($1, $2, ...).
    PgResult exec(const QByteArray &sql, const QList<PgParam> &params = {});
    // Statements sent together and closed by one sync: one round trip, one implicit
    // transaction (all their effects or none). Answers each statement's result, or throws the
    // first error (the statements after it did not run).
    std::vector<PgResult> execInOneTrip(const std::vector<PgStatement> &statements);
    // Several statements in one text, no parameters (migrations).
    void execScript(const QByteArray &sql);
    bool isHealthy() const;
    pg_conn *raw() const { return m_conn; }

    // BEGIN ... COMMIT around `work`, rolled back when it throws.
    template<typename Work>
    auto transaction(Work &&work)
    {
        exec("BEGIN");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                auto result = work();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    static PgError errorFrom(pg_result *result, pg_conn *conn);

private:
    void rollbackQuietly();
    pg_conn *m_conn = nullptr;
};

// One libpq connection driven from the event loop of the thread it lives on: a batch of
// statements goes out as one pipeline closed by one sync, so it costs one round trip and runs
// as one implicit transaction (all its effects or none), and nothing blocks while it runs.
// Statements are prepared on first use and kept (the most recently used few), so a text seen
// before is neither parsed nor analysed again.
class PgAsyncConnection : public QObject {
public:
    // Answers the results of every statement, or the first error (later statements did not run).
    using Done = std::function<void(std::vector<PgResult> results, std::optional<PgError> error)>;

    // Connects (blocking, once); throws PgError when it cannot.
    explicit PgAsyncConnection(const QByteArray &conninfo, QObject *parent = nullptr);
    ~PgAsyncConnection() override;

    bool isBusy() const { return static_cast<bool>(m_done); }
    bool isBroken() const { return m_broken; }
    void run(const std::vector<PgStatement> &statements, Done done);
    // Asks the server to stop the batch running. The batch still ends through its Done, with
    // the cancel's error unless it ended first, but only once the cancel has reached the
    // server: a cancel still on its way would stop the next batch instead.
    void cancel();

    static constexpr int kPreparedLimit = 128;
    // How long an ended batch waits for its cancel to reach the server before the connection
    // is given up instead.
    static constexpr int kCancelWaitMs = 5000;

private:
    struct Sent {
        enum class Kind { Prepare, Execute, Other };
        Kind kind;
        QByteArray sql;     // Prepare: the text prepared
        QByteArray name;
    };
    struct Prepared {
        QByteArray name;
        quint64 lastUse = 0;
    };
    bool send(const PgStatement &statement);
    const QByteArray *preparingNow(const QByteArray &sql) const;
    void flush();
    void readable();
    void take(pg_result *result);
    void finish(std::optional<PgError> error);
    void cancelDelivered();
    void breakWith(const QString &why);

    // Where a cancel sent from another thread reports back; cleared under its lock when the
    // connection goes, so nothing is posted to it afterwards.
    struct CancelReport {
        QMutex mutex;
        PgAsyncConnection *connection = nullptr;
    };

    pg_conn *m_conn = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    Done m_done;
    std::vector<PgResult> m_results;
    std::optional<PgError> m_error;
    bool m_broken = false;
    bool m_cancelling = false;          // a cancel is on its way to the server
    bool m_endedWhileCancelling = false; // the batch's end (m_error) waits for the cancel
    // Gives the connection up when a cancel does not reach the server; a child, so that it goes
    // with the connection to another thread.
    QTimer *m_cancelGiveUp = nullptr;
    std::shared_ptr<CancelReport> m_cancelReport = std::make_shared<CancelReport>();
    std::deque<Sent> m_sent;            // commands whose results are still to come, in order
    QHash<QByteArray, Prepared> m_prepared;
    quint64 m_clock = 0;
    quint64 m_nextName = 0;
    bool m_forgetPrepared = false;
};
