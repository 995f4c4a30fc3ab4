#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The pieces forms are made of: app bar, labelled fields and the state picker.
namespace FormFields {

// A bar with the back arrow (objectName "backButton", pops `screen` without a result) and the title.
QWidget *appBar(QWidget *screen, const QString &title);
// A label; one ending in "*" is drawn without it and followed by a red " *".
QLabel *fieldLabel(const QString &label, bool required = false);
// Label above, hint inside, optional help text under; one line.
QLineEdit *addLine(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                   const QString &help = {});
// The same with `lines` lines of multi-line text.
QPlainTextEdit *addText(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                        int lines = 3);
// The dropdown of the 36 states, showing `hint` while none is chosen. A stored state outside the
// list shows as none chosen.
QComboBox *addStatePicker(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                          const QString &current);
// The chosen state, or "" when none.
QString chosenState(const QComboBox *picker);

} // namespace FormFields
