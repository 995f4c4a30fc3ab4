#pragma once

#include <QString>

// The rules for bucket ids and object names that arrive in request paths. Names never become
// file paths (files are named by the object's row id), but they are shown, listed and used as
// folders by clients, so anything that reads as a path trick is refused outright.
class ObjectName {
public:
    static constexpr int kMaxBytes = 1024;

    // Empty when `name` is acceptable, else what is wrong with it (for the 400 answer).
    static QString problem(const QString &name);
    static bool isValidBucket(const QString &bucket);
};
