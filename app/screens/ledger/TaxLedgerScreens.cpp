/*
 * Each class only chooses a side; loading, saving and layout come from TaxAccountsScreen.
 */
#include "TaxLedgerScreens.h"

#include "screens/ledger/TaxAccountsSide.h"

InputTaxCreditScreen::InputTaxCreditScreen(QWidget *parent) : TaxAccountsScreen(TaxAccountsSide::input(), parent) {}

OutputTaxLiabilityScreen::OutputTaxLiabilityScreen(QWidget *parent) : TaxAccountsScreen(TaxAccountsSide::output(), parent) {}
