#pragma once

#include <QJsonObject>

// The business's balances as they stand now, whatever period a report shows: the money and tax
// accounts of the ledger, the dues of the open sales invoices and purchase bills, and the stock.
struct ReportsSnapshot {
    double cash = 0;
    double bank = 0;
    double receivable = 0;
    double liability = 0;
    double inputTaxCredit = 0;
    double outputTaxPayable = 0;
    double stockValue = 0; // 0 while figures are hidden
    double netWorth = 0;   // 0 while figures are hidden
    qint64 unpaidInvoicesCount = 0;
    qint64 unpaidPurchaseBillsCount = 0;

    // The snapshot map ("cash", "bank", "receivable", "liability", "input_tax_credit",
    // "output_tax_payable", the credit book's open "loans_receivable" and "loans_payable",
    // "unpaid_invoices_count", "unpaid_purchase_bills_count"; missing reads as 0, a value that is
    // not a number fails with TypeError) with the stock worth `stock`. Net worth: stock + cash +
    // bank + receivable + loans receivable + input credit - liability - loans payable - output tax.
    static ReportsSnapshot fromMap(const QJsonObject &map, double stock, bool figuresHidden);
    bool operator==(const ReportsSnapshot &) const = default;
};
