#pragma once

#include "models/PurchaseBill.h"
#include "models/PurchaseBillLine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

// A finished purchase bill document: the PDF bytes and the file they were written to.
struct PurchaseBillPdfResult {
    QByteArray bytes;
    QString fileName;
    QString filePath; // folder, "/" and file name
};

// Lays out one purchase bill as the business recorded it (number, date, payment, supplier name,
// items and totals; no business identity and no tax columns) as an A4 PDF, writes it into the
// temporary folder as "purchase_bill_<number>.pdf" and answers the bytes with the file's name and
// path. Throws AppException when the document cannot be built or written.
class PurchaseBillPdfService {
public:
    static QCoro::Task<PurchaseBillPdfResult> generatePurchaseBillPdf(const PurchaseBill &bill,
                                                                      const QList<PurchaseBillLine> &lines);

    // "dd/MM/yyyy  HH:mm" in India time; the stored text when it does not parse.
    static QString _formatDateTime(const QString &createdAt);
    static QString _paymentModeLabel(const QString &mode);
    static QString _paymentStatusLabel(const QString &status);
    static QString _currency(double amount);
    // "purchase_bill_" + the number with every run of characters other than ASCII letters,
    // digits, "_" and "-" made one "_", + ".pdf".
    static QString _fileName(const QString &billNumber);
    // The document alone, no file written.
    static QByteArray _layOut(const PurchaseBill &bill, const QList<PurchaseBillLine> &lines);

private:
    static QCoro::Task<PurchaseBillPdfResult> _generate(PurchaseBill bill, QList<PurchaseBillLine> lines);
};
