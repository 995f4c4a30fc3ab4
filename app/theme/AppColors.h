#pragma once

#include <QColor>
#include <QLatin1String>
#include <QString>
#include <array>
#include <optional>
#include <utility>

// The light theme's palette, shared by every screen.
namespace AppColors {
inline const QColor brand{0x6B, 0x5A, 0x4E};        // primary buttons, focus, progress, links
inline const QColor background{0xF5, 0xF3, 0xF0};   // page background
inline const QColor border{0xDE, 0xD9, 0xD3};       // cards, fields, outlined buttons, dividers
inline const QColor darkText{0x2C, 0x25, 0x20};     // text, app bar titles, message bars
inline const QColor mutedText{0xA0, 0x98, 0x90};    // labels, hints, explanations
inline const QColor error{0xBF, 0x40, 0x40};        // error borders and texts
inline const QColor chip{0xED, 0xEA, 0xE6};         // chip background
inline const QColor surface{0xFF, 0xFF, 0xFF};      // cards, app bars, drawers, fields
inline const QColor success{0x2E, 0x7D, 0x32};      // lines saying something went right
inline const QColor onBrand{0xFF, 0xFF, 0xFF};      // text and marks on the brand colour and the dark sidebar
inline const QColor brandLight{0x8A, 0x77, 0x68};   // the light end of the brand gradient
inline const QColor faded{0xCF, 0xC7, 0xBF};        // a disabled fill, an open switcher's border
inline const QColor secondaryText{0x5C, 0x53, 0x4C}; // grey names and actions in the drawer
inline const QColor gold{0xC0, 0x8B, 0x5E};         // "NEW" tags, the sidebar's accent
inline const QColor fieldFill{0xFA, 0xF9, 0xF7};    // the payment sheet's fields
inline const QColor brandTint{0xEF, 0xE9, 0xE4};    // a chosen card, the days between a date range's ends
inline const QColor online{0x4C, 0xAF, 0x50};       // the sidebar's "Connected" dot
inline const QColor sidebar{0x23, 0x1E, 0x1A};      // the dark sidebar
inline const QColor sidebarDropdown{0x1A, 0x16, 0x13};
inline const QColor sidebarText{0xC9, 0xC1, 0xB9};
inline const QColor sidebarMuted{0x8A, 0x81, 0x79};
inline const QColor sidebarDanger{0xE0, 0x8A, 0x8A};
inline const QColor sidebarLine{0xFF, 0xFF, 0xFF, 0x1A};
inline const QColor sidebarHover{0xFF, 0xFF, 0xFF, 0x12};
inline const QColor sidebarTint{0x6B, 0x5A, 0x4E, 0x55};
inline const QColor backdrop{0x00, 0x00, 0x00, 90};     // under a bottom sheet
inline const QColor brandShadow{0x6B, 0x5A, 0x4E, 60};  // under a primary button
inline const QColor brandHalo{0x6B, 0x5A, 0x4E, 70};    // under the title bar's new invoice button
inline const QColor brandWash{0x6B, 0x5A, 0x4E, 0x1A};  // the drawer's chosen entry
inline const QColor subtleText{0x7A, 0x70, 0x68};   // the label of a label and value row
inline const QColor alarm{0xC6, 0x28, 0x28};        // out of stock, unpaid, overdue
inline const QColor alarmTint{0xFD, 0xEC, 0xEA};
inline const QColor amber{0xB2, 0x6A, 0x00};        // due today
inline const QColor amberTint{0xFF, 0xF3, 0xE0};
inline const QColor successTint{0xE8, 0xF5, 0xE9};
inline const QColor clay{0x8D, 0x6E, 0x63};         // partly paid, bank collections
inline const QColor pending{0xEF, 0x6C, 0x00};      // a partly paid bill
inline const QColor heroCaption{0xE8, 0xE2, 0xDA};  // on a dark hero card
inline const QColor heroNote{0xB8, 0xAE, 0xA4};
inline const QColor tileBorder{0xE0, 0xD8, 0xD0};   // a choice tile
inline const QColor tileChosen{0xFB, 0xEF, 0xE3};
inline const QColor tileAccent{0x8B, 0x5E, 0x3C};
inline const QColor deleteRed{0xC0, 0x39, 0x2B};    // a delete glyph
inline const QColor salesBadge{0x5A, 0x3E, 0x2B};   // a document number's badge
inline const QColor salesYes{0x1F, 0x7A, 0x3A};     // a number free to use, a customer linked
inline const QColor salesNo{0xB3, 0x26, 0x1E};      // a number already used
inline const QColor openTint{0xFF, 0xF6, 0xDD};     // an open order's band
inline const QColor openInk{0x8A, 0x5A, 0x00};      // its words
inline const QColor doneTint{0xE3, 0xF3, 0xE6};     // a completed order's band, the invoice made from it
inline const QColor pickedTint{0xF3, 0xEC, 0xE5};   // a document picked in a list
inline const QColor draftInk{0x5F, 0x5A, 0x55};     // a draft quotation
inline const QColor draftTint{0xEE, 0xEB, 0xE8};
inline const QColor sentInk{0x1E, 0x5F, 0xA8};      // a quotation sent
inline const QColor sentTint{0xE3, 0xEE, 0xFB};
inline const QColor rejectedTint{0xFB, 0xE4, 0xE2}; // a quotation rejected
inline const QColor convertedInk{0x6A, 0x3E, 0xA1}; // a quotation made an invoice
inline const QColor convertedTint{0xEF, 0xE6, 0xF8};
inline const QColor quietTab{0x77, 0x70, 0x6A};     // a quotation tab not chosen
inline const QColor altRowTint{0xFA, 0xF7, 0xF3};   // every other line of a document
inline const QColor actionInk{0x7A, 0x62, 0x50};    // a quotation's other status actions
// The ledgers' tones: money out, the bank, loans, opening entries and the kinds of entry.
inline const QColor loss{0xC6, 0x28, 0x28};         // money leaving, debts, dues
inline const QColor bank{0x15, 0x65, 0xC0};         // the bank, transfers, borrowed money
inline const QColor lent{0x8D, 0x5B, 0x2E};         // money lent
inline const QColor opening{0x54, 0x6E, 0x7A};      // opening balances
inline const QColor expense{0xF4, 0x51, 0x1E};      // expenses
inline const QColor receivable{0xEF, 0x6C, 0x00};   // the receivable account
inline const QColor inputTax{0x6D, 0x4C, 0x41};     // input tax credit
inline const QColor loanGiven{0xB2, 0x6A, 0x1E};    // a loan given, on its own page
inline const QColor loanTaken{0x79, 0x55, 0x48};    // a loan taken, on its own page
inline const QColor manualEntry{0x75, 0x75, 0x75};  // manual entries, choices not taken
inline const QColor purchaseEntry{0xE6, 0x51, 0x00};
inline const QColor saleEntry{0x19, 0x76, 0xD2};
inline const QColor paymentEntry{0x7B, 0x1F, 0xA2};
inline const QColor reversalEntry{0xD3, 0x2F, 0x2F};
inline const QColor quietSurface{0xFA, 0xF9, 0xF7}; // entries the system made
inline const QColor idleFill{0xF0, 0xEE, 0xEB};     // a disabled tinted button
inline const QColor idleText{0xB8, 0xB0, 0xA8};
inline const QColor idleBorder{0xE4, 0xDF, 0xDA};
inline const QColor busyFill{0xCF, 0xC7, 0xBF};     // a filled button while its action runs
inline const QColor centralTax{0x3F, 0x51, 0xB5};   // the CGST ledgers
inline const QColor stateTax{0x00, 0x96, 0x88};     // the SGST ledgers
inline const QColor interStateTax{0xFF, 0x57, 0x22}; // the IGST ledgers
inline const QColor dangerFill{0xFB, 0xED, 0xED};   // the deletion pages' warning and error boxes
inline const QColor dangerBorder{0xEB, 0xC4, 0xC4};
inline const QColor signatureInk{0x00, 0x00, 0x00}; // a drawn signature's strokes
inline const QColor joined{0x2E, 0x8B, 0x57};       // an active team member, a member added
inline const QColor invitePending{0xC7, 0x86, 0x10}; // an invitation not yet taken
inline const QColor joinedFill{0xE6, 0xF4, 0xEC};   // the grounds of the members' initials
inline const QColor pendingFill{0xFB, 0xF1, 0xDE};
inline const QColor revokedFill{0xF8, 0xE4, 0xE4};
inline const QColor brandDeep{0x4A, 0x3D, 0x34};    // where the sign-in panel fades to from the dark text
inline const QColor onDarkMuted{0xD8, 0xD0, 0xC8};  // a quiet line on the sign-in panel
inline const QColor onBrandMuted{0xEE, 0xE8, 0xE2}; // a quiet line on the net worth card
inline const QColor brandPressed{0x5A, 0x4B, 0x41}; // the quick add button under the pointer
inline const QColor paidFill{0xE8, 0xF5, 0xE9};     // the grounds of the payment status chips
inline const QColor partialInk{0xB2, 0x6A, 0x00};
inline const QColor partialFill{0xFF, 0xF3, 0xE0};
inline const QColor unpaidFill{0xFB, 0xEA, 0xEA};
inline const QColor otherFill{0xEE, 0xEE, 0xEE};
inline const QColor expenseShare{0xE0, 0xA0, 0x30}; // expenses in the profit breakdown
inline const QColor orderNew{0x1E, 0x63, 0xC4};     // a new online order, the store's share button
inline const QColor delivered{0x00, 0x89, 0x7B};    // an online order delivered
inline const QColor orderInvoiced{0x6A, 0x1B, 0x9A}; // an online order made an invoice
inline const QColor whatsApp{0x25, 0xD3, 0x66};     // sharing the store's link in a chat
inline const QColor themeClassic{0xB0, 0x85, 0x54}; // the storefront themes' colours
inline const QColor themePlayful{0xFF, 0x6B, 0x35};
inline const QColor themeModern{0x11, 0x11, 0x11};
inline const QColor themeFresh{0x2E, 0x8B, 0x57};
inline const QColor suggestionRule{0xF0, 0xEB, 0xE6}; // between the purchase editor's suggestions
inline const QColor suggestionHover{0xF7, 0xF1, 0xEB}; // a purchase suggestion under the pointer
inline const QColor choiceBorder{0xD8, 0xCF, 0xC6};   // a purchase line's price type choice

// The colours the style sheet's rules name as @name (AppStyle::withColours).
inline const std::array named{
    std::pair{"brand", brand},   std::pair{"page", background}, std::pair{"border", border},
    std::pair{"text", darkText}, std::pair{"muted", mutedText}, std::pair{"error", error},
    std::pair{"chip", chip},     std::pair{"surface", surface}, std::pair{"success", success},
    std::pair{"onBrand", onBrand}, std::pair{"brandLight", brandLight}, std::pair{"faded", faded},
    std::pair{"secondaryText", secondaryText}, std::pair{"gold", gold}, std::pair{"fieldFill", fieldFill},
    std::pair{"online", online}, std::pair{"sidebarDropdown", sidebarDropdown}, std::pair{"sidebarText", sidebarText},
    std::pair{"brandTint", brandTint}, std::pair{"subtleText", subtleText}, std::pair{"alarm", alarm},
    std::pair{"alarmTint", alarmTint}, std::pair{"amber", amber}, std::pair{"amberTint", amberTint},
    std::pair{"successTint", successTint}, std::pair{"clay", clay}, std::pair{"pending", pending},
    std::pair{"heroCaption", heroCaption}, std::pair{"heroNote", heroNote}, std::pair{"tileBorder", tileBorder},
    std::pair{"tileChosen", tileChosen}, std::pair{"tileAccent", tileAccent}, std::pair{"deleteRed", deleteRed},
    std::pair{"salesBadge", salesBadge}, std::pair{"salesYes", salesYes}, std::pair{"salesNo", salesNo},
    std::pair{"openTint", openTint}, std::pair{"openInk", openInk}, std::pair{"doneTint", doneTint},
    std::pair{"pickedTint", pickedTint}, std::pair{"draftInk", draftInk}, std::pair{"draftTint", draftTint},
    std::pair{"sentInk", sentInk}, std::pair{"sentTint", sentTint}, std::pair{"rejectedTint", rejectedTint},
    std::pair{"convertedInk", convertedInk}, std::pair{"convertedTint", convertedTint}, std::pair{"quietTab", quietTab},
    std::pair{"altRowTint", altRowTint}, std::pair{"actionInk", actionInk},
    std::pair{"loss", loss}, std::pair{"bank", bank}, std::pair{"lent", lent}, std::pair{"opening", opening},
    std::pair{"expense", expense}, std::pair{"receivable", receivable}, std::pair{"inputTax", inputTax},
    std::pair{"loanGiven", loanGiven}, std::pair{"loanTaken", loanTaken}, std::pair{"manualEntry", manualEntry},
    std::pair{"purchaseEntry", purchaseEntry}, std::pair{"saleEntry", saleEntry},
    std::pair{"paymentEntry", paymentEntry}, std::pair{"reversalEntry", reversalEntry},
    std::pair{"quietSurface", quietSurface}, std::pair{"idleFill", idleFill}, std::pair{"idleText", idleText},
    std::pair{"idleBorder", idleBorder}, std::pair{"busyFill", busyFill}, std::pair{"centralTax", centralTax},
    std::pair{"stateTax", stateTax}, std::pair{"interStateTax", interStateTax}, std::pair{"dangerFill", dangerFill},
    std::pair{"dangerBorder", dangerBorder}, std::pair{"signatureInk", signatureInk}, std::pair{"joined", joined},
    std::pair{"invitePending", invitePending}, std::pair{"joinedFill", joinedFill}, std::pair{"pendingFill", pendingFill},
    std::pair{"revokedFill", revokedFill}, std::pair{"brandDeep", brandDeep},
    std::pair{"onDarkMuted", onDarkMuted}, std::pair{"onBrandMuted", onBrandMuted}, std::pair{"brandPressed", brandPressed},
    std::pair{"paidFill", paidFill}, std::pair{"partialInk", partialInk}, std::pair{"partialFill", partialFill},
    std::pair{"unpaidFill", unpaidFill}, std::pair{"otherFill", otherFill}, std::pair{"expenseShare", expenseShare},
    std::pair{"orderNew", orderNew}, std::pair{"delivered", delivered}, std::pair{"orderInvoiced", orderInvoiced},
    std::pair{"whatsApp", whatsApp}, std::pair{"themeClassic", themeClassic}, std::pair{"themePlayful", themePlayful},
    std::pair{"themeModern", themeModern}, std::pair{"themeFresh", themeFresh},
    std::pair{"suggestionRule", suggestionRule}, std::pair{"suggestionHover", suggestionHover},
    std::pair{"choiceBorder", choiceBorder},
};

// The colour named `name` in `named`, if there is one.
inline std::optional<QColor> byName(const QString &name)
{
    for (const auto &[entryName, colour] : named)
        if (name == QLatin1String(entryName))
            return colour;
    return std::nullopt;
}
} // namespace AppColors
