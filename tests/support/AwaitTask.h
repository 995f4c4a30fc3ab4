/*
 * Drives a coroutine task from blocking test code: a wrapper coroutine awaits the task and leaves
 * its value or exception in awaitTask's locals, while a nested event loop delivers the events it
 * needs. Those locals are read only after the loop has ended with `done` set.
 */
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

// Runs a task to its end in a nested event loop and answers its value, rethrowing its failure
// (QCoro::waitFor would wait forever on a task that throws).
namespace AwaitTaskDetail {

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done,
                        QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> drive(QCoro::Task<void> task, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void spin(QEventLoop &loop, const bool &done)
{
    // A task that never suspends is finished before this point, and its quit() had no effect on a
    // loop not yet running: exec() would then wait for the guard.
    if (done)
        return;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(120000);
    loop.exec();
    // The guard, after two minutes, ends the loop just as the task does; only `done` tells them
    // apart.
    if (!done)
        throw std::runtime_error("the task did not finish");
}

} // namespace AwaitTaskDetail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = AwaitTaskDetail::drive(std::move(task), error, done, loop);
        AwaitTaskDetail::spin(loop, done);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = AwaitTaskDetail::drive(std::move(task), result, error, done, loop);
        AwaitTaskDetail::spin(loop, done);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
