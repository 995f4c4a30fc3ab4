#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <array>

// One GST account of a tax screen's side: its ledger type, its row and its opening field.
struct TaxAccount {
    QString type;
    QString title;
    QString subtitle;
    QString fieldLabel;
    QColor accent;
    QString tone; // the accent's name in AppColors, for the rules of the row's glyph
};

// What sets the input tax credit screen and the output tax liability screen apart: their three
// accounts, their words and the ledger calls of their opening amounts.
struct TaxAccountsSide {
    QString screenName;   // the screen's object name
    QString title;        // title bar and heading
    QString line;         // under the heading
    QString totalLabel;
    QString withOpening;  // the panel's line once an opening entry exists
    QString withoutOpening;
    QString openForm;     // the toggle while the form is closed
    QString closeForm;    // ... and while it is open
    QString formLine;
    QString saveLabel;
    QString savedMessage;
    QString loadFailure;
    std::array<TaxAccount, 3> accounts; // CGST, SGST, IGST
    QCoro::Task<bool> (*hasOpening)();
    QCoro::Task<void> (*setOpening)(double cgst, double sgst, double igst);

    static const TaxAccountsSide &input();
    static const TaxAccountsSide &output();
};
