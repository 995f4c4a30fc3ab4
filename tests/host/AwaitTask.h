#pragma once

#include <QEventLoop>
#include <QCoroTask>

#include <exception>
#include <optional>

// Runs the event loop until `task` finishes and answers its result, rethrowing what it threw.
// (QCoro::waitFor of this QCoro version never returns when the task throws.)
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
