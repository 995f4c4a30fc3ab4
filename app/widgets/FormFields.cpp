/*
 * Builds the labelled inputs of a form, each call adding one piece to the column it is given and
 * answering what the caller needs to read, fill or wire it. Most fields take the same path:
 * fieldLabel makes the label, fieldBox sets it on top of a small column of its own, linkLabel ties
 * it to the input, and the input goes in below. Nothing is kept here between calls, so the caller
 * holds the answered pointer or finds the input by its object name.
 */
#include "widgets/FormFields.h"

#include "models/IndianStates.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/DateField.h"
#include "widgets/NumberField.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"
#include "widgets/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace FormFields {

QWidget *appBar(QWidget *screen, const QString &title)
{
    return (new ScreenTopBar(screen, title))->named(QStringLiteral("appBar"));
}

// The text is escaped because the label is drawn as rich text. A trailing "*" marks the field as
// required even when `required` is false: "Rate *" loses the star, is trimmed to "Rate" and gets
// the coloured star back from the markup.
QLabel *fieldLabel(const QString &label, bool required)
{
    QString text = label.toHtmlEscaped();
    if (label.endsWith(QLatin1Char('*'))) {
        text = label.chopped(1).trimmed().toHtmlEscaped();
        required = true;
    }
    auto *shown = new QLabel;
    shown->setTextFormat(Qt::RichText);
    // Both values go into one arg() call, so a "%2" inside a label is left as it is and not taken
    // for the colour's place.
    shown->setText(required ? QStringLiteral("%1<span style=\"color:%2\"> *</span>").arg(text, AppColors::error.name())
                            : text);
    AppStyle::mark(shown, AppStyle::FieldLabel);
    return shown;
}

QLabel *note(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    AppStyle::mark(label, AppStyle::Muted);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void linkLabel(QLabel *shown, QWidget *field, const QString &label)
{
    // A label with a buddy reads a lone '&' as a mnemonic mark: its own are doubled first (in
    // rich text too, where the parser keeps an '&' that starts no entity).
    QString text = shown->text();
    // fieldLabel has already escaped its text, so "R&D" arrives here as "R&amp;D" and becomes
    // "R&&D", which a label with a buddy shows as "R&D".
    if (shown->textFormat() == Qt::RichText || (shown->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&&"));
    else
        text = Text::literal(text);
    shown->setText(text);
    shown->setBuddy(field);
    // Taken from the raw label, not from the shown text, which may hold markup and doubled
    // ampersands.
    field->setAccessibleName(label.endsWith(QLatin1Char('*')) ? label.chopped(1).trimmed() : label);
}

static QVBoxLayout *fieldBox(QVBoxLayout *into, QLabel *label)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(label);
    into->addLayout(box);
    return box;
}

QLineEdit *addLine(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                   const QString &help)
{
    QLabel *shown = fieldLabel(label);
    QVBoxLayout *box = fieldBox(into, shown);
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    linkLabel(shown, edit, label);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    box->addWidget(edit);
    if (!help.isEmpty()) {
        auto *line = new QLabel(help);
        line->setObjectName(objectName + QStringLiteral("Help"));
        line->setWordWrap(true);
        AppStyle::mark(line, AppStyle::Help);
        box->addWidget(line);
    }
    return edit;
}

QPlainTextEdit *addText(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                        int lines)
{
    QLabel *shown = fieldLabel(label);
    QVBoxLayout *box = fieldBox(into, shown);
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    linkLabel(shown, edit, label);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field; by default it would type a tab character and keep keyboard
    // users in the box.
    edit->setTabChangesFocus(true);
    // Room for `lines` lines plus 24 pixels: with a line spacing of 17, three lines give 75.
    // Longer text scrolls inside.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 24);
    box->addWidget(edit);
    return edit;
}

QLineEdit *addNumber(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                     TypedNumber::Kind kind)
{
    QLineEdit *edit = addLine(into, objectName, label, hint);
    NumberField::attach(edit, label, kind);
    return edit;
}

QComboBox *addPicker(QVBoxLayout *into, const QString &objectName, const QString &label,
                     const QList<QPair<QString, QString>> &entries)
{
    QLabel *shown = fieldLabel(label);
    QVBoxLayout *box = fieldBox(into, shown);
    auto *picker = new QComboBox;
    picker->setObjectName(objectName);
    linkLabel(shown, picker, label);
    picker->setMinimumHeight(40);
    // Here `shown` is the entry's text and hides the label above. With no placeholder set, the
    // first entry added becomes the current one.
    for (const auto &[shown, value] : entries)
        picker->addItem(shown, value);
    box->addWidget(picker);
    return picker;
}

QComboBox *addStatePicker(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                          const QString &current)
{
    // Starred whether or not the label ends in "*".
    QLabel *shown = fieldLabel(label, true);
    QVBoxLayout *box = fieldBox(into, shown);
    auto *picker = new QComboBox;
    picker->setObjectName(objectName);
    linkLabel(shown, picker, label);
    picker->setPlaceholderText(hint);
    picker->setMinimumHeight(40);
    // The width follows a minimum of 12 characters, not the longest state name, so a long name
    // cannot force a narrow form wider.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(12);
    picker->view()->setTextElideMode(Qt::ElideRight);
    picker->addItems(IndianStates::all());
    // Index -1 brings up the hint. Blank text gives it directly, and indexOf gives it for a state
    // that is not in the list; the match is exact.
    picker->setCurrentIndex(current.trimmed().isEmpty() ? -1 : int(IndianStates::all().indexOf(current)));
    box->addWidget(picker);
    return picker;
}

DateField *addDate(QVBoxLayout *into, const QString &name, const QString &label, const QString &hint)
{
    QVBoxLayout *box = fieldBox(into, fieldLabel(label));
    auto *field = new DateField(name, hint);
    box->addWidget(field);
    return field;
}

ToggleSwitch *addToggle(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &line)
{
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *shown = fieldLabel(label);
    texts->addWidget(shown);
    QLabel *under = note(line, objectName + QStringLiteral("Line"));
    under->setVisible(!line.isEmpty());
    texts->addWidget(under);
    // The stretch of 1 gives the texts all the spare width, which keeps the switch at the right
    // edge.
    row->addLayout(texts, 1);
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(objectName);
    linkLabel(shown, toggle, label);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    into->addLayout(row);
    return toggle;
}

QHBoxLayout *addRow(QVBoxLayout *into, const QString &label, QWidget *field)
{
    QLabel *shown = fieldLabel(label);
    // `field` is only named here, not added to the row; the caller must still place it.
    if (field)
        linkLabel(shown, field, label);
    QVBoxLayout *box = fieldBox(into, shown);
    auto *row = new QHBoxLayout;
    box->addLayout(row);
    return row;
}

// `group` must not be null: the new widget is written through it. Hiding that widget later takes
// all its fields out of the column at once, and the zero margins keep them in line with the fields
// around it.
QVBoxLayout *addGroup(QVBoxLayout *into, QWidget **group)
{
    *group = new QWidget;
    auto *layout = new QVBoxLayout(*group);
    layout->setContentsMargins(0, 0, 0, 0);
    into->addWidget(*group);
    return layout;
}

// Reads a picker made by addStatePicker. A form opened with a state outside the list therefore
// answers "" until the user picks one.
QString chosenState(const QComboBox *picker)
{
    return picker->currentIndex() < 0 ? QString() : picker->currentText();
}

} // namespace FormFields
