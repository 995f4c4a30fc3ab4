#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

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

// One libpq connection; every call throws PgError on failure.
class PgConnection {
public:
    explicit PgConnection(const QByteArray &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // One statement with bound text parameters ($1, $2, ...).
    PgResult exec(const QByteArray &sql, const QList<PgParam> &params = {});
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

private:
    void rollbackQuietly();
    static PgError errorFrom(pg_result *result, pg_conn *conn);
    pg_conn *m_conn = nullptr;
};
