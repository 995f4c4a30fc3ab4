#pragma once

#include "engine/MethodError.h"

#include <QVariant>

// A method reply: either a result (ok) or an error.
struct MethodResponse {
    bool ok = true;
    QVariant result;
    MethodError error;
};
