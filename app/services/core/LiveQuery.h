#pragma once

#include "services/core/LiveTable.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// What a list, report or dashboard binds to: it owns the rows and the load that reads them,
// follows the given tables of the active business (or user), gathers a burst of their changes
// into one quiet reload once the burst has paused, and keeps the newest load started: a slower
// older one never overwrites it. `changed` says the rows or the state moved; the subscription
// ends with the query. The rows live in LiveQuery<Rows>; this part knows no row type.
class LiveQueryBase : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPauseMs = 1000;

    enum class State { loading, loaded, failed };

    ~LiveQueryBase() override;

    State state() const { return m_state; }
    bool isLoading() const { return m_state == State::loading; }
    bool isFailed() const { return m_state == State::failed; }
    // The failure's words while failed; empty otherwise.
    QString failure() const { return m_failure; }
    // Whether rows were ever loaded (a quiet reload keeps showing them).
    bool hasLoaded() const { return m_hasLoaded; }
    QList<LiveTable> tables() const { return m_tables; }
    // Loads started, and loads whose answer (kept or outdated) has come back.
    int loadsStarted() const { return int(m_newestLoad); }
    int loadsSettled() const { return m_loadsSettled; }
    // While more rows (the next page) are read.
    bool isExtending() const { return m_extending; }
    // Whether a change waits for its burst to pause before the quiet reload.
    bool isChangePending() const { return m_pause.isActive(); }

    // A change of a followed table: a quiet reload once the burst of changes has paused.
    void noteChange() { m_pause.start(); }

    // Reads again, saying "loading" until the rows come.
    QCoro::Task<void> reload();
    // Reads again while the rows shown stay; only the outcome changes the state.
    QCoro::Task<void> refresh();
    // As reload(), answering this load's failure, if it failed (nothing once superseded or gone).
    QCoro::Task<std::optional<QString>> reloadAnswering();

signals:
    void changed();
    // A load has started (by a call or after a burst of changes).
    void loadStarted();
    // A load failed (after `changed`): for a screen that says a failure rather than shows it.
    void failed(const QString &failure);

protected:
    // `filterColumn`, when given, filters every table on it instead of the table's own column.
    LiveQueryBase(QList<LiveTable> tables, QObject *owner, int pauseMs, QString filterColumn);

    // Reads the rows and keeps them unless a newer load started meanwhile (`isCurrent`).
    virtual QCoro::Task<void> _fetch(quint64 load) = 0;
    bool _isCurrent(quint64 load) const { return load == m_newestLoad; }
    quint64 _newestLoad() const { return m_newestLoad; }
    void _setExtending(bool extending) { m_extending = extending; }
    void _setLoaded();
    void _setFailed(std::exception_ptr failure);

private:
    QCoro::Task<std::optional<QString>> _start(bool sayLoading);

    QList<LiveTable> m_tables;
    std::shared_ptr<const std::function<void()>> m_callback; // the realtime subscription's
    QTimer m_pause;
    quint64 m_newestLoad = 0;
    State m_state = State::loading;
    QString m_failure;
    bool m_hasLoaded = false;
    bool m_extending = false;
    int m_loadsSettled = 0;
};

// The rows of one query, typed. `load` answers the rows; it reads what it needs from its screen
// before its first await and touches nothing after it (the screen may close meanwhile).
template <typename Rows>
class LiveQuery : public LiveQueryBase {
public:
    using Load = std::function<QCoro::Task<Rows>()>;

    LiveQuery(Load load, QList<LiveTable> tables, QObject *owner, int pauseMs = defaultPauseMs,
              QString filterColumn = {})
        : LiveQueryBase(std::move(tables), owner, pauseMs, std::move(filterColumn))
        , m_load(std::move(load))
    {
    }

    const Rows &rows() const { return m_rows; }
    // For a change the screen makes itself (a row removed before the server says so).
    void setRows(Rows rows)
    {
        m_rows = std::move(rows);
        emit changed();
    }

    // Reads more of the rows (the next page) and merges them in with `merge(rows, part)`, unless
    // a load started meanwhile: its rows stand. Answers whether the part was merged; a failure
    // leaves the rows as they were and is answered as false (the next try may read it).
    template <typename Read, typename Merge>
    QCoro::Task<bool> extend(Read read, Merge merge)
    {
        const quint64 load = _newestLoad();
        QPointer<LiveQueryBase> self(this);
        _setExtending(true);
        bool merged = false;
        try {
            auto reading = read();
            auto part = co_await reading;
            if (self && _isCurrent(load)) {
                merge(m_rows, std::move(part));
                merged = true;
            }
        } catch (...) {
            // Quietly: the caller tries again when more is wanted.
        }
        if (!self || !_isCurrent(load))
            co_return false;
        _setExtending(false);
        emit changed();
        co_return merged;
    }

protected:
    QCoro::Task<void> _fetch(quint64 load) override
    {
        const Load reading = m_load; // the copy lives in this frame while it is awaited
        QPointer<LiveQueryBase> self(this);
        QCoro::Task<Rows> task = reading();
        Rows rows = co_await task;
        if (!self || !_isCurrent(load))
            co_return;
        m_rows = std::move(rows);
        _setLoaded();
    }

private:
    Load m_load;
    Rows m_rows{};
};
