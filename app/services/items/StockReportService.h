#pragma once

#include "models/ItemStockValuation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One item as the stock report lists it: stock, average cost of its open batches (the item's
// own cost without any) and the stock's value.
struct StockReportRow {
    qint64 id = 0;
    QString name;
    QString sku;
    QString category;
    QString unitOfMeasure;
    double stock = 0;
    double purchasePrice = 0;
    double displayPurchasePrice = 0;
    double stockValue = 0;
    bool operator==(const StockReportRow &) const = default;
};

// The figures over every item of the business.
struct StockReportSummary {
    double totalStockValue = 0;
    qint64 totalItems = 0;
    qint64 inStock = 0;
    qint64 outOfStock = 0;
    bool operator==(const StockReportSummary &) const = default;
};

// What the report opens with: the figures and the first page of items. A first page that could
// not be read leaves its failure instead, so the figures still show.
struct StockReportOpening {
    StockReportSummary summary;
    QList<StockReportRow> rows;
    std::optional<QString> listError;
};

// Reads the stock report: every item of the business (archived ones too) by name, a page at a
// time, and the figures over all of them.
class StockReportService {
public:
    // The row an item row of the table becomes, with its valuation when it has open batches.
    static StockReportRow rowOf(const QJsonObject &item, const ItemStockValuation *valuation);
    // Items from `offset`, at most `count`, by name (and id, so pages never overlap).
    static QCoro::Task<QList<StockReportRow>> itemsPage(int offset, int count);
    // The figures from the database's summary; counted item by item when it cannot answer,
    // and over the first page alone when the items cannot all be read either.
    static QCoro::Task<StockReportOpening> open(int pageSize);
};
