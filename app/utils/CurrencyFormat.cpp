/*
 * Writes an amount as "Rs." text with two decimals and Indian digit grouping: the last three
 * digits together, pairs before them.
 */
#include "CurrencyFormat.h"

#include "DecimalText.h"

#include <QStringList>

QString CurrencyFormat::format(double amount)
{
    // The sign is taken before rounding, so -0.001 reads "-Rs. 0.00" while -0.0 reads "Rs. 0.00".
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const QString digits = DecimalText::fixedAbs(amount, 2);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    return sign + QStringLiteral("Rs. ") + groupIndian(digits.left(point)) + digits.mid(point);
}

QString CurrencyFormat::groupIndian(const QString &integerDigits)
{
    if (integerDigits.size() <= 3)
        return integerDigits;
    QString head = integerDigits.left(integerDigits.size() - 3);
    const QString lastThree = integerDigits.right(3);
    QStringList groups;
    // For 1234567 the head 1234 gives up 34 and stops at 12, which goes in front: 12,34,567.
    while (head.size() > 2) {
        groups.prepend(head.right(2));
        head.chop(2);
    }
    if (!head.isEmpty())
        groups.prepend(head);
    groups.append(lastThree);
    return groups.join(QLatin1Char(','));
}
