#pragma once

#include "models/BusinessProfile.h"
#include "models/Invoice.h"
#include "models/InvoiceLine.h"

#include <QByteArray>
#include <QImage>
#include <QCoroTask>
#include <QString>
#include <optional>

// A finished invoice document: the PDF bytes and the file they were written to.
struct InvoicePdfResult {
    QByteArray bytes;
    QString filePath; // folder, "/" and file name
    QString fileName;
};

// Lays out one sales invoice as an A4 PDF, writes it (flushed) into the documents folder under a
// name of its own (the readable invoice number and the invoice's id) and answers the bytes with
// the file's path and name. Throws AppException when the document cannot be built or written;
// a file written earlier under that name is then left as it was.
class InvoicePdfService {
public:
    static QCoro::Task<InvoicePdfResult> generateInvoicePdf(const BusinessProfile &profile, const Invoice &invoice,
                                                            const QList<InvoiceLine> &lines);

    // "Invoice" with the tax switch off, else "Bill of Supply" or "Tax Invoice" by type.
    static QString _documentTitle(const BusinessProfile &profile, const Invoice &invoice);
    static QString _paymentModeLabel(const QString &mode);
    static QString _paymentStatusLabel(const QString &status);
    // The price before tax of one unit: the tax taken out of the tax-inclusive line total.
    static double _lineTaxableUnitPrice(const InvoiceLine &line);
    // The invoice's own file name (no folder).
    static QString _fileName(const Invoice &invoice);
    static QString _currency(double amount);
    // "dd MMM yyyy, hh:mm AM" in India time; the stored text when it does not parse.
    static QString _formatInvoiceDate(const QString &createdAt);
    static QString _formatDueDate(const QString &dueDate);
    // The document alone, no file written (what generateInvoicePdf writes).
    static QCoro::Task<InvoicePdfResult> _generate(BusinessProfile profile, Invoice invoice, QList<InvoiceLine> lines);
    static QCoro::Task<QByteArray> _buildDocument(BusinessProfile profile, Invoice invoice, QList<InvoiceLine> lines);
    // The layout with the pictures already loaded (none where one did not load).
    static QByteArray _layOut(const BusinessProfile &profile, const Invoice &invoice, const QList<InvoiceLine> &lines,
                              const std::optional<QImage> &logo, const std::optional<QImage> &signature,
                              const std::optional<QImage> &stamp);
};
