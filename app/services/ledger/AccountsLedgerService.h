#pragma once

class BackendError;

// The accounts ledger's services. For now only the test behind the business-scoped call rule.
class AccountsLedgerService {
public:
    // True when the backend has no function of that name with these parameters
    // (BusinessGateway::isMissingFunction).
    static bool _isMissingBusinessScopedRpc(const BackendError &error);
};
