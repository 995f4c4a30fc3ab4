#pragma once

#include <QColor>
#include <QString>

// How the dashboard writes its figures: money as everywhere else, counts, dates in India and
// the payment status chip of a recent bill. Every figure reads as a mask until revealed.
namespace DashboardText {

inline const QString masked = QStringLiteral("\u2022\u2022\u2022\u2022");

// The money text of the whole application (CurrencyFormat).
QString money(double amount);
QString secureMoney(double amount, bool shown);
QString secureCount(int count, bool shown);
// A stored instant as its India date, "dd/MM/yyyy"; a text that can't be read, unchanged.
QString date(const QString &storedInstant);
// The customer, or "Walk-in Customer" when there is no name.
QString customer(const QString &name);

struct StatusLook {
    QString label;
    QColor foreground;
    QString status; // what the status chip's rules select on: "paid", "partial", "unpaid" or "other"
};
// "Paid" green, "Partial" amber, "Unpaid" red; any other stored status as itself, grey.
StatusLook paymentStatus(const QString &stored);

} // namespace DashboardText
