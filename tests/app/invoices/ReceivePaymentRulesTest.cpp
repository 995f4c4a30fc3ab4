// The receive-payment list's filters, order and texts, against a fixed India date.
#include "screens/invoices/ReceivePaymentRules.h"

#include <gtest/gtest.h>

using namespace ReceivePaymentRules;

namespace {

Invoice invoice(qint64 id, const QString &createdAt, std::optional<QString> dueDate, double due = 100)
{
    Invoice i;
    i.id = id;
    i.invoiceNumber = QStringLiteral("INV-%1").arg(id);
    i.createdAt = createdAt;
    i.dueDate = std::move(dueDate);
    i.dueAmount = due;
    i.paymentStatus = QStringLiteral("unpaid");
    return i;
}

QList<qint64> idsOf(const QList<Invoice> &invoices)
{
    QList<qint64> ids;
    for (const Invoice &i : invoices)
        ids << *i.id;
    return ids;
}

// India's 5 March 2025.
const QDate today(2025, 3, 5);

} // namespace

TEST(ReceivePaymentRules, FiltersAndOrdersFollowTheIndiaCalendarDate)
{
    const QList<Invoice> invoices{
        invoice(1, "2025-03-01T10:00:00Z", "2025-03-05"),            // due today
        invoice(2, "2025-03-02T10:00:00Z", "2025-03-04", 300),       // overdue since yesterday
        invoice(3, "2025-03-03T10:00:00Z", "2025-03-06", 300),       // due tomorrow
        invoice(4, "2025-03-04T10:00:00Z", std::nullopt, 50),        // no due date
        invoice(5, "2025-02-20T10:00:00Z", "2025-03-04", 50),        // overdue, same day as 2, older
        invoice(6, "2025-02-10T10:00:00Z", "   "),                   // blank: no due date
        invoice(7, "not a time", "soon"),                            // unreadable created and due
        invoice(8, "2025-03-04T20:00:00+05:30", "2025-03-04T23:30:00-02:00"), // zone: UTC date 5 March
    };
    struct Case {
        SortOption option;
        QList<qint64> expected;
    };
    const QList<Case> cases{
        // Newest first; an unreadable creation time last.
        {SortOption::NewestFirst, {8, 4, 3, 2, 1, 5, 6, 7}},
        {SortOption::DueToday, {8, 1}},
        // Earliest due first, same day newest first; no due date never appears.
        {SortOption::Overdue, {2, 5}},
        // Dated ones by due date (ties keep the loaded order), then the undated oldest first
        // (unreadable creation time counts as earliest).
        {SortOption::OldestDue, {2, 5, 1, 8, 3, 7, 6, 4}},
        {SortOption::HighestDue, {3, 2, 8, 1, 6, 7, 4, 5}},
        {SortOption::LowestDue, {4, 5, 8, 1, 6, 7, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sortLabel(c.option).toStdString());
        EXPECT_EQ(idsOf(sortInvoices(invoices, c.option, today)), c.expected);
    }
}

TEST(ReceivePaymentRules, DueDatesAndBadges)
{
    struct Case {
        std::optional<QString> due;
        std::optional<QDate> parsed;
        QString badge; // "" for none
    };
    const QList<Case> cases{
        {std::nullopt, std::nullopt, ""},
        {"", std::nullopt, ""},
        {"  ", std::nullopt, ""},
        {"05/03/2025", std::nullopt, ""},
        {"2025-03-05", QDate(2025, 3, 5), "Due Today \u2022 05/03/2025"},
        {"2025-03-04", QDate(2025, 3, 4), "Overdue \u2022 04/03/2025"},
        {"2025-12-25", QDate(2025, 12, 25), "Due 25/12/2025"},
        // A time with a zone counts by its UTC date; one without by the date written.
        {"2025-03-05T02:00:00+05:30", QDate(2025, 3, 4), "Overdue \u2022 04/03/2025"},
        {"2025-03-05T23:00:00", QDate(2025, 3, 5), "Due Today \u2022 05/03/2025"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.due.value_or("(none)").toStdString());
        EXPECT_EQ(parseInvoiceDueDate(c.due), c.parsed);
        const std::optional<DueBadge> badge = dueBadge(invoice(1, "2025-03-01T00:00:00Z", c.due), today);
        EXPECT_EQ(badge ? badge->text : QString(), c.badge);
    }
}

TEST(ReceivePaymentRules, TimesAreShownAsIndiaDatesAndElapsedWholeUnits)
{
    // 20:00 UTC is already the next day in India.
    EXPECT_EQ(formatDate("2025-03-04T20:00:00Z"), "05/03/2025");
    EXPECT_EQ(formatDate("2025-03-04T18:29:59Z"), "04/03/2025");
    EXPECT_EQ(formatDate(""), "");
    EXPECT_EQ(formatDate("yesterday"), "");
    EXPECT_EQ(formatCalendarDate(QDate(2025, 1, 9)), "09/01/2025");

    const QDateTime now = QDateTime::fromString("2025-03-05T12:00:00Z", Qt::ISODate);
    struct Case {
        QString at;
        QString expected;
    };
    const QList<Case> cases{
        {"2025-03-05T11:59:30Z", "0m ago"},
        {"2025-03-05T11:00:01Z", "59m ago"},
        {"2025-03-05T11:00:00Z", "1h ago"},
        {"2025-03-04T12:00:01Z", "23h ago"},
        {"2025-03-04T12:00:00Z", "1d ago"},
        {"2025-02-04T12:00:01Z", "28d ago"},
        {"2025-02-03T12:00:00Z", "1mo ago"},
        {"2024-03-06T12:00:00Z", "12mo ago"},
        {"2024-03-05T12:00:00Z", "1y ago"},
        {"2025-03-05T17:30:00+05:30", "0m ago"},
        {"", ""},
        {"soon", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at.toStdString());
        EXPECT_EQ(timeAgo(c.at, now), c.expected);
    }
}
