#pragma once

#include "CataloguePublishingService.h"
#include "OnlineOrderService.h"
#include "StoreSettingsService.h"

// The online store's service under its one name: its settings and storefront row, its
// catalogue publishing and its online orders, each kept in the service named for it.
struct DizuRovurazaService : StoreSettingsService, CataloguePublishingService, OnlineOrderService {
};
