#pragma once

#include "utils/AppException.h"
#include "widgets/ActionRunner.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

// Puts a failure in the words the user reads where a screen says more than the bare reason
// ("Could not print: <reason>", or a fixed "Failed to delete expense"). Used inside actions run by
// an ActionRunner, which then says the worded failure.
namespace FailureWords {

// Awaits `task`; a failure is thrown again as the text `words` makes of the failure's own text.
template <typename T>
QCoro::Task<T> worded(QCoro::Task<T> task, std::function<QString(const QString &reason)> words)
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    throw AppException(words(ActionRunner::failureText(failure)));
}

// "<prefix><reason>".
template <typename T>
QCoro::Task<T> prefixed(QString prefix, QCoro::Task<T> task)
{
    return worded<T>(std::move(task), [prefix](const QString &reason) { return prefix + reason; });
}

// `text`, whatever the reason.
template <typename T>
QCoro::Task<T> replaced(QString text, QCoro::Task<T> task)
{
    return worded<T>(std::move(task), [text](const QString &) { return text; });
}

} // namespace FailureWords
