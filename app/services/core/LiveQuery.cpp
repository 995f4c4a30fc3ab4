/*
 * Runs the loads and decides whose outcome counts. The public calls and the pause timer all lead
 * to _start, which numbers the load, awaits _fetch and records a failure; _fetch itself records
 * success through _setLoaded.
 */
#include "LiveQuery.h"

#include "services/core/RealtimeService.h"
#include "utils/ErrorText.h"

#include <QPointer>

LiveQueryBase::LiveQueryBase(QList<LiveTable> tables, QObject *owner, int pauseMs, QString filterColumn)
    : QObject(owner)
    , m_tables(std::move(tables))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    m_pause.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_pause, &QTimer::timeout, this, [this] { refresh(); });
    m_callback = RealtimeService::callback([self = QPointer<LiveQueryBase>(this)] {
        if (self)
            self->noteChange();
    });
    for (LiveTable table : m_tables)
        RealtimeService::subscribe(LiveTables::name(table), m_callback,
                                   filterColumn.isEmpty() ? LiveTables::filterColumn(table) : filterColumn);
}

LiveQueryBase::~LiveQueryBase()
{
    for (LiveTable table : m_tables)
        RealtimeService::unsubscribe(LiveTables::name(table), m_callback);
}

QCoro::Task<void> LiveQueryBase::reload()
{
    co_await _start(true);
}

QCoro::Task<void> LiveQueryBase::refresh()
{
    co_await _start(false);
}

QCoro::Task<std::optional<QString>> LiveQueryBase::reloadAnswering()
{
    return _start(true);
}

QCoro::Task<std::optional<QString>> LiveQueryBase::_start(bool sayLoading)
{
    // If load 2 starts while load 1 runs, _isCurrent(1) turns false and load 1's rows or failure
    // are dropped.
    const quint64 load = ++m_newestLoad;
    emit loadStarted();
    if (sayLoading && m_state != State::loading) {
        m_state = State::loading;
        m_failure.clear();
        emit changed();
    }
    QPointer<LiveQueryBase> self(this);
    std::exception_ptr failure;
    try {
        co_await _fetch(load);
    } catch (...) {
        failure = std::current_exception();
    }
    // The query may be destroyed during the await, so no member is touched before this check.
    if (!self)
        co_return std::nullopt;
    ++m_loadsSettled;
    if (!failure || !_isCurrent(load))
        co_return std::nullopt;
    _setFailed(failure);
    // Slots run by _setFailed may delete the query, so self is tested again before m_failure is
    // read.
    co_return self ? std::optional(m_failure) : std::nullopt;
}

void LiveQueryBase::_setLoaded()
{
    m_state = State::loaded;
    // An extend overtaken by a load returns without clearing this flag, so the load's outcome must
    // clear it.
    m_extending = false;
    m_failure.clear();
    m_hasLoaded = true;
    emit changed();
}

void LiveQueryBase::_setFailed(std::exception_ptr failure)
{
    m_state = State::failed;
    m_extending = false;
    m_failure = ErrorText::forDisplay(failure);
    emit changed();
    emit failed(m_failure);
}
