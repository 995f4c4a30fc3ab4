/*
 * Turns ledger entries, periods and amounts into the words, symbols, colours and time ranges shown
 * to people, keeping no state beyond constant tables built on first use. Lookups by entry source
 * first pass it through source(), so "sales_invoice" and "sale" give the same result, and each has
 * a fallback for a source its table lacks. Label and badge come from one lookup in labelsOf, while
 * typed numbers, currency text and time zones are left to shared helpers.
 */
#include "LedgerText.h"

#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "utils/TypedNumber.h"

#include <QHash>
#include <cmath>

QString LedgerText::source(const QString &entrySource)
{
    static const QHash<QString, QString> postings{
        {QStringLiteral("sales_invoice"), QStringLiteral("sale")},
        {QStringLiteral("invoice_payment"), QStringLiteral("payment")},
        {QStringLiteral("purchase_bill"), QStringLiteral("purchase")},
        {QStringLiteral("purchase_bill_payment"), QStringLiteral("payment")},
    };
    // The key doubles as the default, so a second pass changes nothing: "purchase_bill" gives
    // "purchase", which is no key here and stays "purchase".
    return postings.value(entrySource, entrySource);
}

namespace {
struct Labels {
    QString label;
    QString badge;
};

Labels labelsOf(const AccountLedgerEntry &entry)
{
    // The reference type is tested before the source; otherwise an opening tax entry would take
    // the general wording of its source, such as "Opening Balance" for "adjustment".
    if (entry.referenceType == LedgerReferenceType::openingTaxCredit)
        return {QStringLiteral("Opening Input Tax Credit"), QStringLiteral("Opening ITC")};
    if (entry.referenceType == LedgerReferenceType::openingOutputTax)
        return {QStringLiteral("Opening Output Tax Liability"), QStringLiteral("Opening Output Tax")};
    static const QHash<QString, Labels> bySource{
        {QStringLiteral("manual"), {QStringLiteral("Manual Entry"), QStringLiteral("Manual")}},
        {QStringLiteral("adjustment"), {QStringLiteral("Opening Balance"), QStringLiteral("Opening")}},
        {QStringLiteral("purchase"), {QStringLiteral("Purchase Entry"), QStringLiteral("Purchase")}},
        {QStringLiteral("sale"), {QStringLiteral("Sale Entry"), QStringLiteral("Sale")}},
        {QStringLiteral("payment"), {QStringLiteral("Payment Entry"), QStringLiteral("Payment")}},
        {QStringLiteral("reversal"), {QStringLiteral("Reversal Entry"), QStringLiteral("Reversal")}},
    };
    const QString source = LedgerText::source(entry.entrySource);
    if (const auto known = bySource.constFind(source); known != bySource.cend())
        return *known;
    // Expenses stay out of the table because their label is built from the entry's own
    // sourceLabel.
    if (source == QLatin1String("expense"))
        return {QStringLiteral("Expense — ") + entry.sourceLabel, QStringLiteral("Expense")};
    return {QStringLiteral("Ledger Entry"), QStringLiteral("Entry")};
}
} // namespace

QString LedgerText::entryTypeLabel(const AccountLedgerEntry &entry)
{
    return labelsOf(entry).label;
}

QString LedgerText::badge(const AccountLedgerEntry &entry)
{
    return labelsOf(entry).badge;
}

QString LedgerText::badgeTone(const QString &entrySource)
{
    static const QHash<QString, QString> tones{
        {QStringLiteral("manual"), QStringLiteral("manualEntry")},     {QStringLiteral("adjustment"), QStringLiteral("opening")},
        {QStringLiteral("purchase"), QStringLiteral("purchaseEntry")}, {QStringLiteral("sale"), QStringLiteral("saleEntry")},
        {QStringLiteral("payment"), QStringLiteral("paymentEntry")},   {QStringLiteral("reversal"), QStringLiteral("reversalEntry")},
        {QStringLiteral("expense"), QStringLiteral("expense")},
    };
    // An unlisted source shares the tone of manual entries, so the result is never empty.
    return tones.value(source(entrySource), QStringLiteral("manualEntry"));
}

QColor LedgerText::badgeColor(const QString &entrySource)
{
    // The fallback covers a tone name that AppColors does not know, so the badge still gets a
    // colour.
    return AppColors::byName(badgeTone(entrySource)).value_or(AppColors::manualEntry);
}

QString LedgerText::icon(const QString &entrySource)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("manual"), QStringLiteral("✎")},   {QStringLiteral("adjustment"), QStringLiteral("◫")},
        {QStringLiteral("purchase"), QStringLiteral("◈")}, {QStringLiteral("sale"), QStringLiteral("▤")},
        {QStringLiteral("payment"), QStringLiteral("₹")},  {QStringLiteral("reversal"), QStringLiteral("↺")},
        {QStringLiteral("expense"), QStringLiteral("▥")},
    };
    return icons.value(source(entrySource), QStringLiteral("≡"));
}

QString LedgerText::signedAmount(const AccountLedgerEntry &entry)
{
    // The sign comes from the direction alone; the amount is formatted as stored, without taking
    // its absolute value.
    return (entry.direction == LedgerDirection::in ? QStringLiteral("+ ") : QStringLiteral("- "))
           + CurrencyFormat::format(entry.amount);
}

QString LedgerText::dateTime(const QString &createdAt)
{
    return DateText::instantDateTime(createdAt);
}

std::optional<double> LedgerText::typedAmount(const QString &text)
{
    return TypedNumber::parse(text, TypedNumber::Kind::Money);
}

QString LedgerText::editableAmount(double amount)
{
    // The limit keeps the cast within the range of qint64, and infinity fails it too. 1500.0
    // equals its floor and gives "1500"; 1500.5 does not and gives "1500.50" below.
    if (amount == std::floor(amount) && std::abs(amount) < 1e15)
        return QString::number(qint64(amount));
    return QString::number(amount, 'f', 2);
}

const QList<LedgerText::Period> &LedgerText::periods()
{
    // A new period has to be added here as well as to the switches in periodLabel and window.
    static const QList<Period> all{Period::Last24Hours, Period::Last3Days,  Period::Last7Days, Period::Last21Days,
                                   Period::Last30Days,  Period::Last90Days, Period::Custom};
    return all;
}

QString LedgerText::periodLabel(Period period)
{
    switch (period) {
    case Period::Last24Hours: return QStringLiteral("Last 24 Hours");
    case Period::Last3Days: return QStringLiteral("3 Days");
    case Period::Last7Days: return QStringLiteral("7 Days");
    case Period::Last21Days: return QStringLiteral("21 Days");
    case Period::Last30Days: return QStringLiteral("30 Days");
    case Period::Last90Days: return QStringLiteral("90 Days");
    case Period::Custom: return QStringLiteral("Custom Range");
    }
    return {};
}

std::optional<TimeWindow> LedgerText::window(Period period, const std::optional<DateRange> &custom,
                                             const QDateTime &nowUtc)
{
    // A day here is 86400 seconds counted back from nowUtc, not a calendar day: Last3Days asks for
    // 3 * 86400 = 259200 seconds.
    const auto back = [&](qint64 days) { return TimeWindow::lastSeconds(days * 86400, nowUtc); };
    switch (period) {
    case Period::Last24Hours: return back(1);
    case Period::Last3Days: return back(3);
    case Period::Last7Days: return back(7);
    case Period::Last21Days: return back(21);
    case Period::Last30Days: return back(30);
    case Period::Last90Days: return back(90);
    case Period::Custom:
        if (!custom)
            return std::nullopt;
        return TimeWindow::indiaDays(custom->start, custom->end);
    }
    return std::nullopt;
}

DateRange LedgerText::pickableDays(const QDateTime &nowUtc)
{
    // The day is taken after the shift to India time, which is 5:30 ahead of UTC: 20:00 UTC on 31
    // December is already 1 January there.
    const QDate today = IstTime::toIst(nowUtc).date();
    // The same month and day a year before; QDate(y, 2, 29) is invalid in a common year, and
    // the day after 28 February stands for it.
    QDate first(today.year() - 1, today.month(), today.day());
    // For 29 February 2024 the date in 2023 is invalid, so 1 February 2023 plus one month gives 1
    // March 2023.
    if (!first.isValid())
        first = QDate(today.year() - 1, today.month(), 1).addMonths(1);
    return {first, today};
}
