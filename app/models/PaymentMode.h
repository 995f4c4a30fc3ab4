#pragma once

#include <QString>

// How a stored payment mode ("cash", "bank", "credit") reads on bills and printed documents.
namespace PaymentMode {
// "Bank / UPI", "Credit", and "Cash" for cash and anything else.
QString label(const QString &mode);
} // namespace PaymentMode
