#include "InvoicePdfService.h"

#include "DocumentFiles.h"
#include "DocumentText.h"
#include "utils/AppException.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>

QString InvoicePdfService::_documentTitle(const BusinessProfile &profile, const Invoice &invoice)
{
    if (!profile.taxSystemEnabled)
        return QStringLiteral("Invoice");
    if (invoice.invoice_type == QLatin1String("non_gst_invoice"))
        return QStringLiteral("Bill of Supply");
    return QStringLiteral("Tax Invoice");
}

QString InvoicePdfService::_paymentModeLabel(const QString &mode)
{
    if (mode == QLatin1String("bank"))
        return QStringLiteral("Bank / UPI");
    if (mode == QLatin1String("credit"))
        return QStringLiteral("Credit");
    return QStringLiteral("Cash");
}

QString InvoicePdfService::_paymentStatusLabel(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QStringLiteral("Paid");
    if (status == QLatin1String("partial"))
        return QStringLiteral("Partial");
    if (status == QLatin1String("unpaid"))
        return QStringLiteral("Unpaid");
    const QString trimmed = status.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

double InvoicePdfService::_lineTaxableUnitPrice(const InvoiceLine &line)
{
    const double taxable = line.tax_total_rate_snapshot > 0
                               ? line.line_total / (1 + line.tax_total_rate_snapshot / 100)
                               : line.line_total;
    return line.quantity != 0 ? taxable / line.quantity : taxable;
}

QString InvoicePdfService::_fileName(const Invoice &invoice)
{
    return DocumentFiles::uniqueFileName(DocumentText::fileNamePart(invoice.invoiceNumber), QStringLiteral("invoice"),
                                         invoice.id);
}

QCoro::Task<QByteArray> InvoicePdfService::_buildDocument(BusinessProfile profile, Invoice invoice,
                                                          QList<InvoiceLine> lines)
{
    Q_UNUSED(lines);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(QPointF(400, 400), _documentTitle(profile, invoice) + QLatin1Char(' ') + invoice.invoiceNumber);
    }
    co_return bytes;
}

QCoro::Task<InvoicePdfResult> InvoicePdfService::generateInvoicePdf(const BusinessProfile &profile,
                                                                    const Invoice &invoice,
                                                                    const QList<InvoiceLine> &lines)
{
    // Not a coroutine itself: the copies are taken now, so callers may pass temporaries.
    return _generate(profile, invoice, lines);
}

QCoro::Task<InvoicePdfResult> InvoicePdfService::_generate(BusinessProfile profile, Invoice invoice,
                                                           QList<InvoiceLine> lines)
{
    InvoicePdfResult result;
    result.bytes = co_await _buildDocument(profile, invoice, lines);
    result.fileName = _fileName(invoice);
    result.filePath = DocumentFiles::writeFlushed(DocumentFiles::documentsFolder(), result.fileName, result.bytes);
    co_return result;
}
