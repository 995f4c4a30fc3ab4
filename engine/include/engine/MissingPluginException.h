#pragma once

#include <QString>

#include <stdexcept>

// Thrown when nobody serves the channel or the method (an empty reply).
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString &channel, const QString &method)
        : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, channel).toStdString()) {}
};
