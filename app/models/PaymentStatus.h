#pragma once

#include <QString>

// How a bill's stored payment status ("unpaid", "partial", "paid") reads on screens and PDFs.
namespace PaymentStatus {
// "Unpaid", "Partial", and "Paid" for paid and anything else.
QString label(const QString &status);
} // namespace PaymentStatus
