/*
 * Finds an answer header by exact name; the first match wins and absence gives an empty array.
 */
#include "HttpExchange.h"

QByteArray HttpAnswer::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}
