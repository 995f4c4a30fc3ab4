#pragma once

#include "BackendClient.h"

#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Shared pieces of the client tests: the Qt application, event-loop waits and the fixtures
// the server-backed cases stand on.
namespace ClientTest {

// A QCoreApplication for the process (GoogleTest's main makes none).
void ensureApp();

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// Runs the event loop for `ms` (to see that nothing more arrives).
void spin(int ms);

namespace detail {
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done)
{
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs the event loop until `task` ends; answers its value or rethrows its failure.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        detail::driveVoid(std::move(task), &error, &done);
        if (!waitUntil([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish in time");
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::drive(std::move(task), &result, &error, &done);
        if (!waitUntil([&] { return done; }, timeoutMs))
            throw std::runtime_error("task did not finish in time");
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Fixture tables "client_fixture_items" (with "user_id", published for realtime) and
// "client_fixture_bills" (foreign key to the items), row-level security by user; the
// functions "client_fixture_sum", "client_fixture_fail" and "client_fixture_rows".
void ensureFixtureSchema();

// A user who can sign in with `password()`; answers the user id.
struct TestUser {
    QString id;
    QString email;
    static QString password() { return QStringLiteral("correct horse battery 7"); }
};
TestUser createPasswordUser(const QString &tag = QStringLiteral("client"));

// A client against the test backend (or `baseUrl`) whose preference file lies in `dir`.
std::unique_ptr<BackendClient> makeClient(const QTemporaryDir &dir, const QString &baseUrl = {},
                                          BackendOptions options = {});

} // namespace ClientTest
