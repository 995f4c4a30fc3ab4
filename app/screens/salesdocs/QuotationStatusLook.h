#pragma once

#include <QString>

// How the quotation screens draw a shown status ("draft", "expired", ...): the list's chip and
// the detail's header share it.
struct QuotationStatusLook {
    QString label;         // "Draft"
    QString foreground;
    QString ground;
    QString icon;

    // An unknown status reads as given, in the draft's colours.
    static QuotationStatusLook of(const QString &displayStatus);
};
