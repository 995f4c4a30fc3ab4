#pragma once

#include "BackendError.h"

#include <QString>
#include <exception>
#include <optional>

// The text a failure prints as: "Exception: <message>" for the app's own failures, the
// backend's message for backend failures (a refused field named in the form's words, see
// ServerWords), what() for anything else.
class ErrorText {
public:
    static QString of(std::exception_ptr failure);
    // The text with its first "Exception: " removed, as message bars show it.
    static QString forDisplay(std::exception_ptr failure);

    // The error of type E (or one derived from it) that the failure holds, if it holds one.
    template <typename E>
    static std::optional<E> as(std::exception_ptr failure)
    {
        if (!failure)
            return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const E &error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }
    // The backend's answer inside a failure; empty for any other failure.
    static std::optional<BackendError> backendError(std::exception_ptr failure) { return as<BackendError>(failure); }
};
