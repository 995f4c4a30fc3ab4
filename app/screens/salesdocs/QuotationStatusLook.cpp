/*
 * Turns a quotation's status text into a label, tone and icon through one small table, so the
 * screens need no status checks of their own.
 */
#include "QuotationStatusLook.h"

#include "models/Quotation.h"

#include <array>

QuotationStatusLook QuotationStatusLook::of(const QString &displayStatus)
{
    struct Row {
        const QString &status;
        const char *icon;
    };
    static const std::array<Row, 6> rows{{
        {QuotationStatus::draft, "✎"},
        {QuotationStatus::sent, "➤"},
        {QuotationStatus::accepted, "✔"},
        {QuotationStatus::rejected, "✖"},
        {QuotationStatus::expired, "⌛"},
        {QuotationStatus::converted, "⇄"},
    }};
    // Starts as the fallback; a matching row replaces tone and icon but not the label, so
    // "expired" reads "Expired".
    QuotationStatusLook look{displayStatus.isEmpty() ? displayStatus : displayStatus.left(1).toUpper() + displayStatus.mid(1),
                             QuotationStatus::draft, QStringLiteral("🗎")};
    for (const Row &row : rows) {
        if (row.status == displayStatus) {
            look.tone = row.status;
            look.icon = QString::fromUtf8(row.icon);
        }
    }
    return look;
}
