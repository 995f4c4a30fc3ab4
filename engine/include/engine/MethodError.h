#pragma once

#include <QString>
#include <QVariant>

// The error envelope of a method reply: a code, an optional message and optional details.
struct MethodError {
    QString code;
    QString message;
    QVariant details;
};
