#include "AccountsLedgerService.h"

#include "BackendError.h"

bool AccountsLedgerService::_isMissingBusinessScopedRpc(const BackendError &error)
{
    return error.code() == QLatin1String("PGRST202") || error.code() == QLatin1String("42883");
}
