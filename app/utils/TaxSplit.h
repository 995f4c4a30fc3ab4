#pragma once

// Tax figures to the paisa, the way every bill shows them and the database posts them: each tax
// group's total is rounded once, and a CGST/SGST pair divides that rounded total, so the two rows
// always add up to the tax shown. backend/sql/domains/10_invoices.sql holds the same rule.
class TaxSplit {
public:
    struct Pair {
        double cgst = 0;
        double sgst = 0;
    };

    // The amount to the paisa, halves away from zero. What lies beyond the sixth decimal is the
    // noise of double arithmetic and is dropped first, so a tax that is exactly 2.205 but computed
    // as 2.2049999999999996 rounds as 2.205 does in the database.
    static double toPaisa(double amount);
    // A group's rounded tax divided by the CGST and SGST rates: CGST is its share to the nearest
    // paisa, a half paisa going down, and SGST the rest (with equal rates the odd paisa is SGST's).
    static Pair cgstSgst(double roundedTotal, double cgstRate, double sgstRate);
};
