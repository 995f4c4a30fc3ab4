#pragma once

#include "models/BusinessProfile.h"
#include "models/Quotation.h"
#include "models/QuotationLine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

// A finished quotation document: the PDF bytes and the file they were written to.
struct QuotationPdfResult {
    QByteArray bytes;
    QString filePath; // folder, "/" and file name
    QString fileName;
};

// Lays out one quotation as an A4 PDF for the customer, writes it (flushed) into the documents
// folder under a name of its own (the readable quotation number and the quotation's id) and
// answers the bytes with the file's path and name. The totals print as stored. The signature
// and stamp follow the profile's modes as on invoices: "none" prints none. Throws AppException
// when the document cannot be built or written.
class QuotationPdfService {
public:
    static QCoro::Task<QuotationPdfResult> generateQuotationPdf(const BusinessProfile &profile,
                                                                const QList<QuotationLine> &lines,
                                                                const Quotation &quotation);

    // The unit price before tax: taken out of a tax-inclusive price, as entered otherwise.
    static double _displayRate(const QuotationLine &line);
    // The item name, and "SKU: ..." on a second line when there is one.
    static QString _lineTitle(const QuotationLine &line);
    static QString _fileName(const Quotation &quotation);
    // "dd MMM yyyy, hh:mm AM" in India time; the stored text when it does not parse.
    static QString _formatDateTime(const QString &stored);
    // "dd MMM yyyy" without zone conversion; the stored text when it does not parse.
    static QString _formatDate(const QString &stored);
    // The layout with the pictures already loaded (none where one did not load).
    static QByteArray _layOut(const BusinessProfile &profile, const QList<QuotationLine> &lines,
                              const Quotation &quotation, const std::optional<QImage> &logo,
                              const std::optional<QImage> &signature, const std::optional<QImage> &stamp);

private:
    static QCoro::Task<QuotationPdfResult> _generate(BusinessProfile profile, QList<QuotationLine> lines,
                                                     Quotation quotation);
};
