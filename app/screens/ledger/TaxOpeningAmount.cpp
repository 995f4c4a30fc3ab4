/*
 * Ties the opening form to the shared amount helpers, with 0.0 standing for a blank field.
 */
#include "TaxOpeningAmount.h"

#include "screens/ledger/LedgerText.h"
#include "utils/TypedNumber.h"

QString TaxOpeningAmount::text(double amount)
{
    return LedgerText::editableAmount(amount);
}

std::optional<double> TaxOpeningAmount::read(const QString &text)
{
    return TypedNumber::parseOr(text, 0.0, TypedNumber::Kind::Money);
}
