#pragma once

#include "utils/TypedNumber.h"

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

// Makes a line field a number field: it takes only what TypedNumber reads (a refused key or
// paste says on the message bar what was wrong), and spaces or line breaks around a pasted
// number are dropped. A number past TypedNumber's limit is kept as typed, never cut to fewer
// digits: the field says at once that it is too large, and nothing reads it as a value.
namespace NumberField {

// What a field must hold besides a number of its kind.
enum class Need {
    Optional,  // nothing, or a number: the form reads it when it saves
    Number,    // a number
    AboveZero, // a number above 0
};

// A field holding a value that lives outside it (a bill line's quantity or price).
struct Owner {
    Need need = Need::Number;
    std::function<void(double)> take;      // a value typed, pasted or set through an assistive tool
    std::function<QString(double)> format; // the text the field shows for a value
};

void attach(QLineEdit *field, const QString &label, TypedNumber::Kind kind = TypedNumber::Kind::Decimal);

// The words that name an attached field in what it says; changed when it comes to stand for
// something else (a card that now shows another line).
void setLabel(QLineEdit *field, const QString &label);

// Makes an attached field hand every text that reads as what it needs to `owner.take` as the
// text changes, so its owner always holds what it shows. Leaving the field writes the value
// back in the owner's format. A text the owner cannot take (0 for a quantity, nothing, "1,")
// stays as typed and the owner keeps its value; while such a text shows, ActionRunner refuses
// every action of the screen in the field's words (refusalIn).
void follow(QLineEdit *field, Owner owner);

// Shows the owner's `value` in a followed field without handing it back. What is being typed
// and reads as `value` is left as typed, and a text the owner cannot take stays while `value`
// is the one it stood beside; `anew` (the field now stands for another value) replaces both.
void show(QLineEdit *field, double value, bool anew = false);

// What is wrong with the text of an attached field, in words naming it; empty when it holds
// what it needs.
QString refusal(const QLineEdit *field);

// The words for a field holding a figure past TypedNumber's limit; empty for any other text.
// For a form whose own words for a wrong figure are more general.
QString pastLimit(const QLineEdit *field);

// The refusal of the first followed field shown under `scope` (the focused one first, then
// top to bottom) whose text its owner cannot take; empty when there is none.
QString refusalIn(const QWidget *scope);

} // namespace NumberField
