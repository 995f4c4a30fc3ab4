#pragma once

#include <QString>
#include <exception>

// The text a failure prints as: "Exception: <message>" for the app's own failures, the
// backend's message for backend failures, what() for anything else.
class ErrorText {
public:
    static QString of(std::exception_ptr failure);
    // The text with its first "Exception: " removed, as message bars show it.
    static QString forDisplay(std::exception_ptr failure);
};
