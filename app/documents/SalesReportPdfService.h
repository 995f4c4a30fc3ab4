#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QString>
#include <memory>

class PdfJob;

struct SalesReportPdfResult {
    QByteArray bytes;
    QString filePath; // folder, "/" and file name
    QString fileName;
};

// The sales invoices of the India days `start` to `end` (both included) as an A4 PDF report: the
// summary of sales, tax, profit and daily averages, and every invoice, newest first. Written to
// "sales_report_<label>.pdf" in the reports folder (replacing a report of the same label).
// Profit reads "Hidden", and its column is left out, for a member whose context hides sensitive
// data. Throws AppException without an active business or when a read, the layout or the write
// fails; every invoice of the period is read, page by page. The layout runs on a worker thread,
// its rows counted in `job`; once the job is cancelled nothing is written and the result is
// empty.
class SalesReportPdfService {
public:
    static QCoro::Task<SalesReportPdfResult> generateSalesReportPdf(QDate start, QDate end, QString label,
                                                                    std::shared_ptr<PdfJob> job = {});

    struct Figures {
        double totalSales = 0;
        double gstSales = 0;
        double nonGstSales = 0;
        double taxCollected = 0;
        double totalProfit = 0;
        int invoiceCount = 0;
        int days = 0;
        double averageSales = 0;
        double averageTax = 0;
        double averageProfit = 0;
    };
    static Figures _figures(const QJsonArray &rows, QDate start, QDate end);
    // "subtotal", or "grand_total" for a bill of supply (it carries no tax).
    static double _salesAmountForRow(const QJsonObject &row);
    static QString _fileName(const QString &label);
    static QString _capitalize(const QString &status);
    static QString _formatDate(QDate date);
    // "dd/MM/yyyy" in India time; the stored text when it does not parse.
    static QString _formatDateTime(const QString &createdAt);
    static QByteArray _layOut(const QJsonArray &rows, QDate start, QDate end, const QString &label, bool hide,
                              bool taxEnabled, PdfJob *job = nullptr);
};
