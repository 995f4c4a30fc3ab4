/*
 * Builds a period's report from a JSON map, one key per field. The category list is checked and
 * converted first, each entry through CategoryTotal::fromMap, and the plain amounts and counts
 * follow. The flag for hidden figures decides whether cost and profit are read at all.
 */
#include "ProfitLossReport.h"

#include "models/RowRead.h"

#include <QJsonArray>

CategoryTotal CategoryTotal::fromMap(const QJsonObject &map)
{
    CategoryTotal total;
    total.category = RowRead::text(map, QStringLiteral("category"));
    total.total = RowRead::number(map, QStringLiteral("total"));
    total.count = RowRead::truncated(map, QStringLiteral("count"), 0);
    return total;
}

ProfitLossReport ProfitLossReport::fromMap(const QJsonObject &map, bool figuresHidden)
{
    const auto amount = [&map](const char *key) { return RowRead::number(map, QLatin1String(key)); };
    const auto count = [&map](const char *key) { return RowRead::truncated(map, QLatin1String(key), 0); };

    ProfitLossReport report;
    const QString categoriesKey = QStringLiteral("expense_by_category");
    const QJsonValue categories = map.value(categoriesKey);
    // A null list counts as a missing one and leaves the report without categories.
    if (!categories.isNull() && !categories.isUndefined()) {
        // The kind has to be checked before converting, since toArray() turns any other value into
        // an empty array and a malformed list would pass for a period without expenses.
        if (!categories.isArray())
            RowRead::refuse(categoriesKey, "a list");
        for (const QJsonValue &entry : categories.toArray()) {
            // For the same reason, toObject() on a non-object would give an empty object, which
            // would read as a nameless category with total 0 and count 0.
            if (!entry.isObject())
                RowRead::refuse(categoriesKey, "a list of objects");
            report.expenseByCategory.append(CategoryTotal::fromMap(entry.toObject()));
        }
    }
    report.revenue = amount("revenue");
    report.gstSales = amount("gst_sales");
    report.nonGstSales = amount("non_gst_sales");
    report.taxCollected = amount("tax_collected");
    report.purchaseSubtotal = amount("purchase_subtotal");
    report.gstPurchaseSubtotal = amount("gst_purchase_subtotal");
    report.nonGstPurchaseSubtotal = amount("non_gst_purchase_subtotal");
    report.purchaseTax = amount("purchase_tax");
    report.expenseTax = amount("expense_tax");
    report.claimableInputTaxCredit = amount("claimable_input_tax_credit");
    report.blockedInputTax = amount("blocked_input_tax");
    report.invoiceCount = count("invoice_count");
    report.purchaseCount = count("purchase_count");
    report.totalExpenses = amount("total_expenses");
    report.expenseCount = count("expense_count");
    // When hidden, the three fields keep their default of 0, so a 0 here can mean "not shown" as
    // well as a real zero. Even a malformed cost or profit value causes no failure then, because
    // its key is never looked up.
    if (!figuresHidden) {
        report.cogs = amount("cogs");
        report.grossProfit = amount("gross_profit");
        report.netProfit = amount("net_profit");
    }
    return report;
}
