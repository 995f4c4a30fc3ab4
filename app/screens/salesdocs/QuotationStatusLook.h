#pragma once

#include <QString>

// How the quotation screens show a status ("draft", "expired", ...): the list's chip and the
// detail's header share it. Its colours are the theme's, chosen by `tone`.
struct QuotationStatusLook {
    QString label;         // "Draft"
    QString tone;          // the status whose colours it takes: "draft" for an unknown one
    QString icon;

    // An unknown status reads as given, in the draft's colours.
    static QuotationStatusLook of(const QString &displayStatus);
};
