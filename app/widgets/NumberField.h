#pragma once

#include "utils/TypedNumber.h"

#include <QString>

class QLineEdit;

// Makes a line field a number field: it takes only what TypedNumber reads (a refused key or
// paste says on the message bar what was wrong), and spaces or line breaks around a pasted
// number are dropped. A number past TypedNumber's limit is kept as typed, never cut to fewer
// digits: the field says at once that it is too large, and nothing reads it as a value.
namespace NumberField {

void attach(QLineEdit *field, const QString &label, TypedNumber::Kind kind = TypedNumber::Kind::Decimal);

// The words for a field holding a figure past TypedNumber's limit; empty for any other text.
// For a form whose own words for a wrong figure are more general.
QString pastLimit(const QLineEdit *field);

} // namespace NumberField
