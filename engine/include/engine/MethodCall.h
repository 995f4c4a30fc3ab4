#pragma once

#include <QString>
#include <QVariant>

// A request on a method channel: a method name and its arguments (any codec value).
struct MethodCall {
    QString method;
    QVariant arguments;
};
