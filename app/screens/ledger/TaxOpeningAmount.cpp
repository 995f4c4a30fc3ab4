#include "TaxOpeningAmount.h"

#include "screens/ledger/LedgerText.h"
#include "utils/TypedMoney.h"

QString TaxOpeningAmount::text(double amount)
{
    return LedgerText::editableAmount(amount);
}

std::optional<double> TaxOpeningAmount::read(const QString &text)
{
    QString typed = text.trimmed();
    typed.remove(QLatin1Char(','));
    if (typed.isEmpty())
        return 0.0;
    return TypedMoney::read(typed);
}
