/*
 * Builds one set of balances from a JSON map and a stock value the caller has already worked out.
 * Every map value goes through RowRead, so a wrong kind throws before a snapshot is returned.
 */
#include "ReportsSnapshot.h"

#include "models/RowRead.h"

ReportsSnapshot ReportsSnapshot::fromMap(const QJsonObject &map, double stock, bool figuresHidden)
{
    ReportsSnapshot snapshot;
    snapshot.cash = RowRead::number(map, QStringLiteral("cash"));
    snapshot.bank = RowRead::number(map, QStringLiteral("bank"));
    snapshot.receivable = RowRead::number(map, QStringLiteral("receivable"));
    snapshot.liability = RowRead::number(map, QStringLiteral("liability"));
    snapshot.inputTaxCredit = RowRead::number(map, QStringLiteral("input_tax_credit"));
    snapshot.outputTaxPayable = RowRead::number(map, QStringLiteral("output_tax_payable"));
    // With hidden figures stockValue and netWorth keep their 0, and the loan keys are not read at
    // all, so a loan value of the wrong kind throws only when figures are shown.
    if (!figuresHidden) {
        // Lent money left the till and borrowed money came into it: the open loans weigh in.
        const double loansReceivable = RowRead::number(map, QStringLiteral("loans_receivable"));
        const double loansPayable = RowRead::number(map, QStringLiteral("loans_payable"));
        snapshot.stockValue = stock;
        // With stock 100, cash 50, liability 30, open loans payable 20 and the rest 0, this gives
        // 100.
        snapshot.netWorth = stock + snapshot.cash + snapshot.bank + snapshot.receivable + loansReceivable +
                            snapshot.inputTaxCredit - snapshot.liability - loansPayable - snapshot.outputTaxPayable;
    }
    // Counts are cut toward zero, so 3.9 reads as 3.
    snapshot.unpaidInvoicesCount = RowRead::truncated(map, QStringLiteral("unpaid_invoices_count"), 0);
    snapshot.unpaidPurchaseBillsCount = RowRead::truncated(map, QStringLiteral("unpaid_purchase_bills_count"), 0);
    return snapshot;
}
