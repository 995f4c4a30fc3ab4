/*
 * Defines the two fixed descriptions from which one screen class makes both the input credit and
 * the output liability screens. TaxAccountsScreen takes its words, account types and colours from
 * the side it is given, and calls the side's two function pointers to check for and to set the
 * opening amounts. The order of the accounts is shared by the rows, the form fields and the
 * arguments of setOpening, so it has to stay CGST, SGST, IGST.
 */
#include "TaxAccountsSide.h"

#include "services/ledger/AccountsLedgerService.h"
#include "theme/AppColors.h"

namespace {
// Both sides use these three, so each kind of tax keeps its colour on either screen.
const QColor &indigo = AppColors::centralTax;
const QColor &teal = AppColors::stateTax;
const QColor &deepOrange = AppColors::interStateTax;
} // namespace

const TaxAccountsSide &TaxAccountsSide::input()
{
    // Built on the first call and kept until the program ends, which matters because the screen
    // holds a reference to it and its running loads and saves hold a pointer. The values are
    // matched to the struct's members by position, and two neighbouring texts swapped by mistake
    // would still compile.
    static const TaxAccountsSide side{
        QStringLiteral("inputTaxCreditScreen"),
        QStringLiteral("Input Tax Credit"),
        QStringLiteral("Review available GST credit and open each ledger for history."),
        QStringLiteral("Total Available ITC"),
        QStringLiteral("Opening ITC is set. Open CGST, SGST, or IGST ledger below to add or reduce entries."),
        QStringLiteral("Set old GST credit balance once, then manage changes from each ledger."),
        QStringLiteral("Set Opening ITC"),
        QStringLiteral("Cancel Opening ITC"),
        QStringLiteral("Enter old GST credit balance available before using this app."),
        QStringLiteral("Save Opening ITC"),
        QStringLiteral("Opening ITC saved"),
        QStringLiteral("Failed to load input tax credit"),
        {{
            {QStringLiteral("input_cgst_credit"), QStringLiteral("Input CGST"), QStringLiteral("Central GST credit"),
             QStringLiteral("Input CGST"), indigo, QStringLiteral("centralTax")},
            {QStringLiteral("input_sgst_credit"), QStringLiteral("Input SGST"), QStringLiteral("State GST credit"),
             QStringLiteral("Input SGST"), teal, QStringLiteral("stateTax")},
            {QStringLiteral("input_igst_credit"), QStringLiteral("Input IGST"), QStringLiteral("Inter-state GST credit"),
             QStringLiteral("Input IGST"), deepOrange, QStringLiteral("interStateTax")},
        }},
        &AccountsLedgerService::hasOpeningInputTaxCreditEntry,
        &AccountsLedgerService::setOpeningInputTaxCredit,
    };
    return side;
}

const TaxAccountsSide &TaxAccountsSide::output()
{
    // Follows the same member order as input(). The account types are more than names: they are
    // passed to the balance query and compared with the accountType of what comes back, and a type
    // that matches nothing shows a balance of 0.
    static const TaxAccountsSide side{
        QStringLiteral("outputTaxLiabilityScreen"),
        QStringLiteral("Output Tax Liability"),
        QStringLiteral("Review GST payable collected from sales invoices."),
        QStringLiteral("Total Output Tax Payable"),
        QStringLiteral("Opening output tax is set. Open CGST, SGST, or IGST ledger below to add or reduce entries."),
        QStringLiteral("Set old GST payable balance once, then manage changes from each ledger."),
        QStringLiteral("Set Opening Output Tax"),
        QStringLiteral("Cancel Opening Output Tax"),
        QStringLiteral("Enter old GST payable balance before using this app."),
        QStringLiteral("Save Opening Output Tax"),
        QStringLiteral("Opening output tax saved"),
        QStringLiteral("Failed to load output tax liability"),
        {{
            {QStringLiteral("output_cgst_payable"), QStringLiteral("Output CGST"), QStringLiteral("Central GST payable"),
             QStringLiteral("Output CGST"), indigo, QStringLiteral("centralTax")},
            {QStringLiteral("output_sgst_payable"), QStringLiteral("Output SGST"), QStringLiteral("State GST payable"),
             QStringLiteral("Output SGST"), teal, QStringLiteral("stateTax")},
            {QStringLiteral("output_igst_payable"), QStringLiteral("Output IGST"), QStringLiteral("Inter-state GST payable"),
             QStringLiteral("Output IGST"), deepOrange, QStringLiteral("interStateTax")},
        }},
        &AccountsLedgerService::hasOpeningOutputTaxLiabilityEntry,
        &AccountsLedgerService::setOpeningOutputTaxLiability,
    };
    return side;
}
