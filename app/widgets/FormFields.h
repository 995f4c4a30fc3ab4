#pragma once

#include "utils/TypedNumber.h"

#include <QList>
#include <QPair>
#include <QString>

class DateField;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;
class ToggleSwitch;

// The pieces forms are made of: the app bar and labelled fields, each added to a layout (a
// section of an EditorFrame, or any column) with its label above it.
namespace FormFields {

// The title bar of a form (named "appBar"/"appBarTitle"): the back arrow leaves `screen`
// through its unsaved-changes guard.
QWidget *appBar(QWidget *screen, const QString &title);
// A label; one ending in "*" is drawn without it and followed by a red " *".
QLabel *fieldLabel(const QString &label, bool required = false);
// Makes `shown` the label of `field`: it names the field for assistive tools (a trailing "*" of a
// required field left out) and is their label relation; its text keeps showing as it stands.
void linkLabel(QLabel *shown, QWidget *field, const QString &label);
// A muted line (a hint or explanation), named `objectName` when given.
QLabel *note(const QString &text, const QString &objectName = {});

// Label above, hint inside, optional help text under; one line.
QLineEdit *addLine(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                   const QString &help = {});
// The same with `lines` lines of multi-line text.
QPlainTextEdit *addText(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                        int lines = 3);
// A line that takes only numbers of `kind` (NumberField): money by default.
QLineEdit *addNumber(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                     TypedNumber::Kind kind = TypedNumber::Kind::Money);
// A dropdown of (shown text, value) entries; the value is each entry's item data.
QComboBox *addPicker(QVBoxLayout *into, const QString &objectName, const QString &label,
                     const QList<QPair<QString, QString>> &entries);
// The dropdown of the 36 states, showing `hint` while none is chosen. A stored state outside the
// list shows as none chosen.
QComboBox *addStatePicker(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                          const QString &current);
// A date picked from a calendar (see DateField for the names of its parts).
DateField *addDate(QVBoxLayout *into, const QString &name, const QString &label, const QString &hint);
// A switch at the right of its label, with a line under the label (objectName + "Line", hidden
// while empty).
ToggleSwitch *addToggle(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &line = {});
// A row under a label, for a field made of several widgets (a dial code and a phone number):
// the label names `field` (the row's input; null when the row holds only buttons), which the
// caller puts in the row with the others.
QHBoxLayout *addRow(QVBoxLayout *into, const QString &label, QWidget *field);
// A part of a form shown or hidden as a whole: a widget put in `*group` and added to `into`,
// whose column (no margins) is answered.
QVBoxLayout *addGroup(QVBoxLayout *into, QWidget **group);
// The chosen state, or "" when none.
QString chosenState(const QComboBox *picker);

} // namespace FormFields
