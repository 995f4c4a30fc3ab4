#include "QuotationEditorData.h"

#include "models/SupportedCountries.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"
#include "services/core/CountryPrefService.h"
#include "services/core/CountryService.h"
#include "services/items/ItemService.h"
#include "services/parties/CustomerService.h"
#include "services/quotations/QuotationService.h"
#include "utils/ErrorText.h"

QCoro::Task<QuotationEditorSetup> QuotationEditorData::load(bool withPreview)
{
    QuotationEditorSetup setup;
    // The five loads run side by side.
    QCoro::Task<QList<Item>> items = ItemService::getItems();
    QCoro::Task<QList<Customer>> customers = CustomerService::getCustomers();
    QCoro::Task<std::optional<QString>> savedCountry = CountryPrefService::getSavedCountryCode();
    QCoro::Task<bool> taxEnabled = TaxPrefService::isTaxEnabled();
    QCoro::Task<BusinessProfile> profile = BusinessProfileService::getProfile();
    setup.items = co_await std::move(items);
    setup.customers = co_await std::move(customers);
    const std::optional<QString> dial = co_await std::move(savedCountry);
    setup.taxEnabled = co_await std::move(taxEnabled);
    setup.profile = co_await std::move(profile);
    if (setup.taxEnabled)
        setup.rates = co_await TaxService::getTaxRates();
    QList<qint64> ids;
    for (const Item &item : setup.items) {
        if (item.id)
            ids << *item.id;
    }
    if (!ids.isEmpty()) {
        try {
            setup.valuations = co_await ItemService::getOpenBatchValuations(ids);
        } catch (...) {
            setup.valuations.clear();
        }
    }
    setup.country = dial ? SupportedCountries::byDialCode(*dial) : std::nullopt;
    if (!setup.country)
        setup.country = CountryService::getDefaultCountry();
    if (withPreview) {
        try {
            setup.numberPreview = co_await QuotationService::getNextQuotationNumberPreview();
        } catch (...) {
            setup.numberPreview = QStringLiteral("QT-0001");
        }
    }
    co_return setup;
}

QCoro::Task<QuotationPdfAttempt> QuotationEditorData::pdfOf(std::optional<BusinessProfile> profile,
                                                             QList<QuotationLine> lines, Quotation quotation)
{
    QuotationPdfAttempt attempt;
    try {
        if (!profile)
            profile = co_await BusinessProfileService::getProfile();
        attempt.pdf = co_await QuotationPdfService::generateQuotationPdf(*profile, lines, quotation);
    } catch (...) {
        attempt.failure = ErrorText::forDisplay(std::current_exception());
    }
    co_return attempt;
}
