#pragma once

#include "screens/ledger/TaxAccountsScreen.h"

// The input CGST, SGST and IGST credit of the business, opened from the accounts ledger.
class InputTaxCreditScreen : public TaxAccountsScreen {
    Q_OBJECT
public:
    explicit InputTaxCreditScreen(QWidget *parent = nullptr);
};

// The output CGST, SGST and IGST payable of the business, opened from the accounts ledger.
class OutputTaxLiabilityScreen : public TaxAccountsScreen {
    Q_OBJECT
public:
    explicit OutputTaxLiabilityScreen(QWidget *parent = nullptr);
};
