#pragma once

#include "models/ItemStockValuation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <memory>

class PdfJob;

struct StockReportPdfResult {
    QByteArray bytes;
    QString filePath; // folder, "/" and file name
    QString fileName;
};

// The business's items (archived ones too) with their stock, average batch cost and stock value,
// most valuable first, under the total stock value, as an A4 PDF written to "stock_report.pdf" in
// the reports folder (replacing the earlier report). Cost and value are left out for a member
// whose context hides sensitive data. Throws AppException when a read, the layout or the write
// fails; every item is read, page by page. The layout runs on a worker thread, its rows counted
// in `job`; once the job is cancelled nothing is written and the result is empty.
class StockReportPdfService {
public:
    static QCoro::Task<StockReportPdfResult> generateStockReportPdf(std::shared_ptr<PdfJob> job = {});

    static inline const QString fileName = QStringLiteral("stock_report.pdf");

    struct Row {
        QString name;
        QString sku;
        double stock = 0;
        QString unit;
        double displayCost = 0;
        double stockValue = 0;
    };
    // The report rows of `items` with their valuations, sorted by stock value, largest first.
    static QList<Row> _rows(const QJsonArray &items, const QHash<qint64, ItemStockValuation> &valuations);
    // "Rs. " and the amount with two decimals, no grouping ("Rs. -12.50").
    static QString _plainAmount(double amount);
    // A quantity as stored: 12, 2.5.
    static QString _quantity(double stock);
    static QByteArray _layOut(const QList<Row> &rows, bool hide, PdfJob *job = nullptr);
};
