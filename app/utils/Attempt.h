#pragma once

#include "utils/ErrorText.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace Attempts {
// The HTTP status of a refusal by the backend; 0 for any other failure and for none.
int statusOf(std::exception_ptr failure);
} // namespace Attempts

// What a task answered, or how it failed, for work whose failure the caller handles itself: a
// fallback, several loads awaited to their end whatever fails first, a message of its own.
// Work whose failure is simply said goes through the screen's ActionRunner instead.
template <typename T>
struct Attempt {
    std::optional<T> value;
    std::exception_ptr failure;

    explicit operator bool() const { return !failure; }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
    QString failureText() const { return ErrorText::forDisplay(failure); }
    // The HTTP status of a refusal by the backend; 0 for any other failure.
    int status() const { return Attempts::statusOf(failure); }
};

// Awaits `task` to its end and answers its value or its failure; it never throws.
template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> answer;
    try {
        answer.value = co_await std::move(task);
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

// The same for work that answers nothing.
inline QCoro::Task<Attempt<std::monostate>> attempt(QCoro::Task<void> task)
{
    Attempt<std::monostate> answer;
    try {
        co_await std::move(task);
        answer.value = std::monostate{};
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}
