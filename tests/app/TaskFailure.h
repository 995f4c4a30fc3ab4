#pragma once

#include "AwaitTask.h"
#include "utils/ErrorText.h"

#include <QCoroTask>
#include <QString>
#include <exception>

// The text a task fails with, or "(no failure)" when it succeeds, for checking a refused action's
// message. `describe` picks the wording: the failure's own text by default, or
// ErrorText::forDisplay for the words a message bar shows.
template <typename T>
QString failureOf(QCoro::Task<T> task, QString (*describe)(std::exception_ptr) = &ErrorText::of)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return describe(std::current_exception());
    }
    return QStringLiteral("(no failure)");
}

// The failure as a message bar shows it.
template <typename T>
QString shownFailureOf(QCoro::Task<T> task)
{
    return failureOf(std::move(task), &ErrorText::forDisplay);
}
