#pragma once

#include "utils/TypedNumber.h"

#include <QString>

class QLineEdit;

// Makes a line field a number field: it takes only what TypedNumber reads, below its limit (a
// refused key or paste says on the message bar what was wrong: not a number, or too large), and
// spaces or line breaks around a pasted number are dropped.
namespace NumberField {
void attach(QLineEdit *field, const QString &label, TypedNumber::Kind kind = TypedNumber::Kind::Decimal);
}
