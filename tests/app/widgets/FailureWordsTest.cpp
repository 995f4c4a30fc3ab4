// A failure said in the user's words: the reason after a prefix, or a fixed text, and a success
// passed through untouched.
#include "AwaitTask.h"
#include "utils/AppException.h"
#include "utils/ErrorText.h"
#include "widgets/FailureWords.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QCoro::Task<int> answering(int value)
{
    co_return value;
}

QCoro::Task<int> failingWith(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return 0;
}

// The text a screen would say for what `task` threw; empty when it did not throw.
template <typename T>
QString saidFor(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return ErrorText::forDisplay(std::current_exception());
    }
    return {};
}

} // namespace

TEST(FailureWordsTest, AFailureReadsInTheGivenWords)
{
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool prefix;
        QString said;
    };
    const Case cases[] = {
        {"prefixed reason", std::make_exception_ptr(std::runtime_error("printer is offline")), true,
         QStringLiteral("Could not print: printer is offline")},
        // The app's own failures lose their "Exception: " before the prefix goes on.
        {"prefixed app failure", std::make_exception_ptr(AppException(QStringLiteral("No space left"))), true,
         QStringLiteral("Could not print: No space left")},
        {"replaced", std::make_exception_ptr(std::runtime_error("permission denied for table expenses")), false,
         QStringLiteral("Failed to delete expense")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString said = c.prefix
                                 ? saidFor(FailureWords::prefixed(QStringLiteral("Could not print: "), failingWith(c.failure)))
                                 : saidFor(FailureWords::replaced(QStringLiteral("Failed to delete expense"),
                                                                  failingWith(c.failure)));
        EXPECT_EQ(said, c.said);
    }
}

TEST(FailureWordsTest, ASuccessPassesThrough)
{
    EXPECT_EQ(awaitTask(FailureWords::prefixed(QStringLiteral("Could not share: "), answering(7))), 7);
    EXPECT_EQ(awaitTask(FailureWords::replaced(QStringLiteral("Failed"), answering(9))), 9);
}
