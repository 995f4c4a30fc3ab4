#pragma once

#include "documents/QuotationPdfService.h"
#include "models/BusinessProfile.h"
#include "models/Country.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "models/ItemStockValuation.h"
#include "models/Quotation.h"
#include "models/QuotationLine.h"
#include "models/TaxRate.h"
#include "screens/salesdocs/SalesDocEditorKind.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// A stored quotation's PDF, or why it could not be made.
struct QuotationPdfAttempt {
    std::optional<QuotationPdfResult> pdf;
    QString failure;
};

// The reads and writes around the quotation editor that are no single service's.
class QuotationEditorData {
public:
    // The reads side by side: the items of `itemIds` and the customer `customerId` (what the
    // stored quotation names), the tax setup, the profile and the country. The valuations and
    // the number preview only inform, so their failures leave them empty ("QT-0001" for the
    // preview). `withPreview` for a new quotation.
    static QCoro::Task<SalesDocEditorSetup> load(bool withPreview, QList<qint64> itemIds,
                                                 std::optional<qint64> customerId);
    // The open batches' valuation of one item added later; empty when it could not be read.
    static QCoro::Task<QHash<qint64, ItemStockValuation>> valuationsOf(qint64 itemId);
    // The PDF of a quotation just stored; a failure is answered, the quotation stays stored.
    static QCoro::Task<QuotationPdfAttempt> pdfOf(std::optional<BusinessProfile> profile, QList<QuotationLine> lines,
                                                  Quotation quotation);
};
