#pragma once

#include "models/Quotation.h"
#include "models/QuotationBundle.h"
#include "models/QuotationLine.h"
#include "services/salesdocs/SalesDocKind.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The quotations of the active business. Every operation fails with "No active business
// selected" before any request while no business is active. Creating, changing and deleting a
// quotation are one database function each, so a quotation is never left without its lines;
// the backend numbers quotations, stamps their creator and keeps converted ones as they are.
class QuotationService {
public:
    static const SalesDocKind &kind();
    static constexpr int searchLimit = 200;
    // The backend's words for deleting a converted quotation, which the list says before asking.
    static inline const QString convertedDeleteRefusal =
        QStringLiteral("A converted quotation cannot be deleted: its invoice was made from it");

    // Newest first, at most 200: the search text (trimmed) inside the number, customer name or
    // phone, case-insensitively; a status other than "" and "all" must match exactly.
    static QCoro::Task<QList<Quotation>> searchQuotations(QString search, QString status);
    static QCoro::Task<std::optional<QuotationBundle>> getQuotationBundle(qint64 quotationId);
    // The number of the invoice made from a quotation; none when missing or blank.
    static QCoro::Task<std::optional<QString>> getConvertedInvoiceNumber(qint64 invoiceId);
    // What the next automatic number will be (never stored).
    static QCoro::Task<QString> getNextQuotationNumberPreview();
    static QCoro::Task<bool> isQuotationNumberAvailable(QString number);
    // {"quotation_id", "quotation_number"}. A blank manual number counts as none.
    static QCoro::Task<QJsonObject> createQuotation(Quotation quotation, QList<QuotationLine> lines,
                                                    std::optional<QString> manualQuotationNumber = std::nullopt);
    static QCoro::Task<void> updateQuotation(Quotation quotation, QList<QuotationLine> lines, qint64 quotationId);
    // Refused by the backend for a converted quotation (its invoice was made from it).
    static QCoro::Task<void> deleteQuotation(qint64 quotationId);
    // "sent" is refused unless the stored status is "draft"; "converted" stays.
    static QCoro::Task<void> updateStatus(qint64 quotationId, QString status);
    // Moves the stored status on; when the backend refuses because the stored status has moved
    // on meanwhile (a conflict), nothing changes and its words are answered.
    static QCoro::Task<std::optional<QString>> moveStatus(qint64 quotationId, QString status);
    // Marks a draft "sent"; false, and nothing changed, when the stored quotation is no longer a
    // draft (accepted, converted, ... meanwhile).
    static QCoro::Task<bool> markSentIfDraft(qint64 quotationId);
    // Links an invoice made without naming this quotation; refused when another is linked.
    static QCoro::Task<void> markConverted(qint64 invoiceId, qint64 quotationId);
    // A "draft" copy with the next number and the lines; the map of createQuotation.
    static QCoro::Task<QJsonObject> duplicateQuotation(qint64 quotationId);

    // The preview from the business's profile row (none: no row).
    static QString _previewFromProfile(const std::optional<QJsonObject> &row);
    // A pattern matching `text` literally inside a value, quoted for an "or" filter.
    static QString _containsPattern(const QString &text);
    // The message a failed create shows: the duplicate-number text for a unique violation.
    static std::optional<QString> _duplicateNumberMessage(const QString &failureText, const QString &number);
};
