/*
 * Gathers what the quotation editor needs when it opens, and makes the PDF of a stored quotation,
 * by calling the services and folding their answers into one struct. The first reads all start
 * before the first co_await; their answers are then taken one by one, and the reads that depend on
 * them follow. Reads wrapped in attempt give a value or a failure, which becomes a default or a
 * text here, while an exception from the unwrapped ones reaches the caller.
 */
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
#include "utils/Attempt.h"

namespace {
// Gives the conditional in load a task of the same type as getCustomerById, so that load can await
// it either way.
QCoro::Task<std::optional<Customer>> noCustomer()
{
    co_return std::nullopt;
}
} // namespace

QCoro::Task<SalesDocEditorSetup> QuotationEditorData::load(bool withPreview, QList<qint64> itemIds,
                                                           std::optional<qint64> customerId)
{
    SalesDocEditorSetup setup;
    // The loads run side by side.
    QCoro::Task<QList<Item>> items = ItemService::getItemsByIds(itemIds);
    QCoro::Task<std::optional<Customer>> customer = customerId ? CustomerService::getCustomerById(*customerId)
                                                               : noCustomer();
    QCoro::Task<std::optional<QString>> savedCountry = CountryPrefService::getSavedCountryCode();
    QCoro::Task<bool> taxEnabled = TaxPrefService::isTaxEnabled();
    QCoro::Task<BusinessProfile> profile = BusinessProfileService::getProfile();
    setup.items = co_await std::move(items);
    const std::optional<Customer> stored = co_await std::move(customer);
    // An archived customer, or an id that finds none, leaves the list empty.
    if (stored && !stored->isArchived)
        setup.customers.append(*stored);
    const std::optional<QString> dial = co_await std::move(savedCountry);
    setup.taxEnabled = co_await std::move(taxEnabled);
    setup.profile = co_await std::move(profile);
    // Has to wait for the tax switch: with tax off the rates are not asked for and stay as setup
    // was made.
    if (setup.taxEnabled)
        setup.rates = co_await TaxService::getTaxRates();
    QList<qint64> ids;
    // Items without an id cannot be looked up: with ids 4, none and 9 the valuations are read for
    // 4 and 9. With no id at all the call is skipped.
    for (const Item &item : setup.items) {
        if (item.id)
            ids << *item.id;
    }
    if (!ids.isEmpty()) {
        auto reading = attempt(ItemService::getOpenBatchValuations(ids));
        const auto valuations = co_await std::move(reading);
        if (valuations)
            setup.valuations = *valuations;
    }
    // The default country covers both cases: no saved code, and a saved code that byDialCode does
    // not find.
    setup.country = dial ? SupportedCountries::byDialCode(*dial) : std::nullopt;
    if (!setup.country)
        setup.country = CountryService::getDefaultCountry();
    if (withPreview) {
        auto reading = attempt(QuotationService::getNextQuotationNumberPreview());
        const Attempt<QString> preview = co_await std::move(reading);
        setup.numberPreview = preview ? *preview : QStringLiteral("QT-0001");
    }
    co_return setup;
}

QCoro::Task<QHash<qint64, ItemStockValuation>> QuotationEditorData::valuationsOf(qint64 itemId)
{
    auto reading = attempt(ItemService::getOpenBatchValuations(QList<qint64>{itemId}));
    const auto valuations = co_await std::move(reading);
    co_return valuations ? *valuations : QHash<qint64, ItemStockValuation>();
}

QCoro::Task<QuotationPdfAttempt> QuotationEditorData::pdfOf(std::optional<BusinessProfile> profile,
                                                             QList<QuotationLine> lines, Quotation quotation)
{
    QuotationPdfAttempt answer;
    // A profile handed in spares the read. When it has to be read and that fails, the answer
    // carries the failure text and no PDF is attempted.
    if (!profile) {
        auto reading = attempt(BusinessProfileService::getProfile());
        const Attempt<BusinessProfile> read = co_await std::move(reading);
        if (!read) {
            answer.failure = read.failureText();
            co_return answer;
        }
        profile = *read;
    }
    auto making = attempt(QuotationPdfService::generateQuotationPdf(*profile, lines, quotation));
    const Attempt<QuotationPdfResult> made = co_await std::move(making);
    if (made)
        answer.pdf = *made;
    else
        answer.failure = made.failureText();
    co_return answer;
}
