/*
 * Turns customers, items and suggested quantities into the label, subtitle and score that a match
 * list displays. Rows keep the order of their input, so the index the list reports also finds the
 * entry in the source list; filtering or sorting here would break that.
 */
#include "VoiceRowText.h"

#include <cmath>

QString VoiceRowText::customerSubtitle(const Customer &customer)
{
    const QString phone = customer.phone.trimmed();
    return phone.isEmpty() ? QStringLiteral("No phone") : phone;
}

QString VoiceRowText::itemSubtitle(const Item &item)
{
    const QString sku = item.sku.trimmed();
    // A SKU of "A1" with the unit "pcs" gives "A1 • pcs"; a blank SKU leaves the unit alone.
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

QList<VoiceMatchList::Row> VoiceRowText::quantityRows(const QList<double> &quantities, const Item &item)
{
    QList<VoiceMatchList::Row> rows;
    for (qsizetype i = 0; i < quantities.size(); ++i) {
        const double quantity = quantities.at(i);
        // Whole quantities lose their decimals, others show two: 3 gives "3" and 2.5 gives "2.50".
        const QString figure = quantity == std::floor(quantity) ? QString::number(quantity, 'f', 0) : QString::number(quantity, 'f', 2);
        // Quantities come without a score, so fixed ones rank the first above the rest.
        rows.append({figure + QLatin1Char(' ') + item.unitOfMeasure, QStringLiteral("Add to ") + item.name, i == 0 ? 0.7 : 0.5});
    }
    return rows;
}
