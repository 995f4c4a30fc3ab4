#pragma once

#include <QColor>
#include <array>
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
inline const QColor pending{0xC7, 0x86, 0x10};      // an invitation not yet taken
inline const QColor joinedFill{0xE6, 0xF4, 0xEC};   // the grounds of the members' initials
inline const QColor pendingFill{0xFB, 0xF1, 0xDE};
inline const QColor revokedFill{0xF8, 0xE4, 0xE4};
inline const QColor brandLight{0x8A, 0x77, 0x68};   // where the app's mark fades to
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

// The colours the style sheet's rules name as @name (AppStyle::withColours).
inline const std::array named{
    std::pair{"brand", brand},   std::pair{"page", background}, std::pair{"border", border},
    std::pair{"text", darkText}, std::pair{"muted", mutedText}, std::pair{"error", error},
    std::pair{"chip", chip},     std::pair{"surface", surface}, std::pair{"success", success},
    std::pair{"loss", loss}, std::pair{"bank", bank}, std::pair{"lent", lent}, std::pair{"opening", opening},
    std::pair{"expense", expense}, std::pair{"receivable", receivable}, std::pair{"inputTax", inputTax},
    std::pair{"loanGiven", loanGiven}, std::pair{"loanTaken", loanTaken}, std::pair{"manualEntry", manualEntry},
    std::pair{"purchaseEntry", purchaseEntry}, std::pair{"saleEntry", saleEntry},
    std::pair{"paymentEntry", paymentEntry}, std::pair{"reversalEntry", reversalEntry},
    std::pair{"quietSurface", quietSurface}, std::pair{"idleFill", idleFill}, std::pair{"idleText", idleText},
    std::pair{"idleBorder", idleBorder}, std::pair{"busyFill", busyFill}, std::pair{"centralTax", centralTax},
    std::pair{"stateTax", stateTax}, std::pair{"interStateTax", interStateTax}, std::pair{"dangerFill", dangerFill},
    std::pair{"dangerBorder", dangerBorder}, std::pair{"signatureInk", signatureInk}, std::pair{"joined", joined},
    std::pair{"pending", pending}, std::pair{"joinedFill", joinedFill}, std::pair{"pendingFill", pendingFill},
    std::pair{"revokedFill", revokedFill}, std::pair{"brandLight", brandLight}, std::pair{"brandDeep", brandDeep},
    std::pair{"onDarkMuted", onDarkMuted}, std::pair{"onBrandMuted", onBrandMuted}, std::pair{"brandPressed", brandPressed},
    std::pair{"paidFill", paidFill}, std::pair{"partialInk", partialInk}, std::pair{"partialFill", partialFill},
    std::pair{"unpaidFill", unpaidFill}, std::pair{"otherFill", otherFill}, std::pair{"expenseShare", expenseShare},
};
} // namespace AppColors
