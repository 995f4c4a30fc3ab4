#include "QuotationStatusLook.h"

#include "models/Quotation.h"

#include <array>

QuotationStatusLook QuotationStatusLook::of(const QString &displayStatus)
{
    struct Row {
        const QString &status;
        const char *foreground, *ground, *icon;
    };
    static const std::array<Row, 6> rows{{
        {QuotationStatus::draft, "#5F5A55", "#EEEBE8", "✎"},
        {QuotationStatus::sent, "#1E5FA8", "#E3EEFB", "➤"},
        {QuotationStatus::accepted, "#1F7A3A", "#E3F3E6", "✔"},
        {QuotationStatus::rejected, "#B3261E", "#FBE4E2", "✖"},
        {QuotationStatus::expired, "#8A5A00", "#FFF6DD", "⌛"},
        {QuotationStatus::converted, "#6A3EA1", "#EFE6F8", "⇄"},
    }};
    QuotationStatusLook look{displayStatus.isEmpty() ? displayStatus : displayStatus.left(1).toUpper() + displayStatus.mid(1),
                             QStringLiteral("#5F5A55"), QStringLiteral("#EEEBE8"), QStringLiteral("🗎")};
    for (const Row &row : rows) {
        if (row.status == displayStatus) {
            look.foreground = QString::fromUtf8(row.foreground);
            look.ground = QString::fromUtf8(row.ground);
            look.icon = QString::fromUtf8(row.icon);
        }
    }
    return look;
}
