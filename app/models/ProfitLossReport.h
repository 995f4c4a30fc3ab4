#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The expenses of one category in a period.
struct CategoryTotal {
    QString category;
    double total = 0;
    qint64 count = 0;

    // "category" in text form ("" when missing), "total" and "count" (0 when missing).
    static CategoryTotal fromMap(const QJsonObject &map);
    bool operator==(const CategoryTotal &) const = default;
};

// The profit and loss of one period: sales, purchases and expenses with their taxes.
struct ProfitLossReport {
    double revenue = 0; // tax invoices net of tax, bills of supply in full
    double gstSales = 0;
    double nonGstSales = 0;
    double taxCollected = 0;
    double purchaseSubtotal = 0;
    double gstPurchaseSubtotal = 0;
    double nonGstPurchaseSubtotal = 0;
    double purchaseTax = 0;
    double expenseTax = 0;
    double claimableInputTaxCredit = 0; // purchases and expenses together
    double blockedInputTax = 0;         // purchases and expenses together
    double cogs = 0;                    // 0 while figures are hidden
    double grossProfit = 0;             // 0 while figures are hidden
    qint64 invoiceCount = 0;
    qint64 purchaseCount = 0;
    double totalExpenses = 0;
    qint64 expenseCount = 0;
    QList<CategoryTotal> expenseByCategory; // in the map's order (largest total first)
    double netProfit = 0;                   // 0 while figures are hidden

    // The profit-and-loss map: missing keys read as 0 ("expense_by_category" as no categories);
    // a value that is not a number, or a category list that is not a list of objects, fails.
    // Cost and profit are not read at all while figures are hidden.
    static ProfitLossReport fromMap(const QJsonObject &map, bool figuresHidden);
    bool operator==(const ProfitLossReport &) const = default;
};
