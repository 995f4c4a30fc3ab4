#pragma once

#include <QCoroTask>
#include <QString>

// The tax switch of the active business, and the precondition every business-scoped service
// of items, quotations and taxes checks first.
class TaxPrefService {
public:
    // "tax_system_enabled" of the business's profile; false without a profile row or value.
    static QCoro::Task<bool> isTaxEnabled();
    // The active business id, or failure with "No active business selected"
    // (BusinessGateway::businessId).
    static QString _requireActiveBusinessId();
};
