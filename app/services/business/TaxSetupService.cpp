#include "TaxSetupService.h"

#include "services/business/BusinessProfileService.h"
#include "services/business/TaxPrefService.h"
#include "services/business/TaxService.h"

QCoro::Task<TaxSetup> TaxSetupService::read()
{
    TaxSetup setup;
    setup.enabled = co_await TaxPrefService::isTaxEnabled();
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    setup.state = profile.state.trimmed();
    setup.rates = co_await TaxService::getTaxRates();
    co_return setup;
}
