#include "VoiceRowText.h"

QString VoiceRowText::customerSubtitle(const Customer &customer)
{
    const QString phone = customer.phone.trimmed();
    return phone.isEmpty() ? QStringLiteral("No phone") : phone;
}

QString VoiceRowText::itemSubtitle(const Item &item)
{
    const QString sku = item.sku.trimmed();
    return sku.isEmpty() ? item.unitOfMeasure : sku + QStringLiteral(" \u2022 ") + item.unitOfMeasure;
}

QList<VoiceMatchList::Row> VoiceRowText::customerRows(const QList<VoiceMatch<Customer>> &matches)
{
    QList<VoiceMatchList::Row> rows;
    rows.reserve(matches.size());
    for (const VoiceMatch<Customer> &match : matches)
        rows.append({match.value.name, customerSubtitle(match.value), match.score});
    return rows;
}

QList<VoiceMatchList::Row> VoiceRowText::itemRows(const QList<VoiceMatch<Item>> &matches)
{
    QList<VoiceMatchList::Row> rows;
    rows.reserve(matches.size());
    for (const VoiceMatch<Item> &match : matches)
        rows.append({match.value.name, itemSubtitle(match.value), match.score});
    return rows;
}
