#include "AccountsLedgerService.h"

#include "services/core/BusinessGateway.h"

bool AccountsLedgerService::_isMissingBusinessScopedRpc(const BackendError &error)
{
    return BusinessGateway::isMissingFunction(error);
}
