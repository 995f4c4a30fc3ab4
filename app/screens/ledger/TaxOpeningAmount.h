#pragma once

#include <QString>
#include <optional>

// The amounts of the one-time opening GST form, as its fields show and read them.
namespace TaxOpeningAmount {

// A whole amount without decimals ("0", "1500"), any other with exactly two ("1500.50"); no
// grouping marks and no currency sign.
QString text(double amount);

// A field's amount, rounded to the paisa (TypedNumber): an empty field is 0. A text that does
// not read as money ("nan", "1e3", "-5", "12.5.6") answers none, so the form refuses it rather
// than carrying it over as 0: the opening can be set only once.
std::optional<double> read(const QString &text);

} // namespace TaxOpeningAmount
