/*
 * Stacks the common pieces of the ledger's bottom sheets in one column, in the order a subclass
 * calls the add methods. A label is remembered until the next field is added and is then linked to
 * it, so it has to come directly before its field. The input checks show a message and return
 * nothing on bad input, and the subclass then leaves the sheet open. On show and on resize the
 * window's width decides how the pair rows stand, and the subclass is told the same.
 */
#include "LedgerSheet.h"

#include "screens/ledger/LedgerText.h"
#include "theme/AppStyle.h"
#include "widgets/BottomSheet.h"
#include "widgets/FormFields.h"
#include "widgets/HeldChoice.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Empties the layout from the front until takeAt returns null. Only nested box layouts are
// descended into, and they are deleted; the layout passed in is kept, empty.
void discardLayoutWidgets(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The item of a nested layout is the layout itself, so its widgets must be taken out
        // before the delete below destroys it. They are children of the parent widget, not of the
        // layout, and would otherwise stay on screen.
        if (auto *inner = qobject_cast<QBoxLayout *>(item->layout()))
            discardLayoutWidgets(inner);
        delete item;
    }
}

LedgerSheet::LedgerSheet(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    AppStyle::mark(this, AppStyle::LedgerSheet);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 4, 20, 20);
    m_column->setSpacing(10);
}

void LedgerSheet::addHeader(const QString &title, const QString &subtitle)
{
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    AppStyle::mark(titleLabel, AppStyle::LedgerSheetTitle);
    titles->addWidget(titleLabel);
    auto *sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("sheetSubtitle"));
    sub->setWordWrap(true);
    AppStyle::mark(sub, AppStyle::LedgerSheetSubtitle);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    auto *close = new QPushButton(this);
    IconButton::makeSheetClose(close);
    close->setToolTip(QStringLiteral("Close"));
    // An invalid QVariant is the answer for leaving without a result; openSheet in
    // LedgerSheets.cpp turns it into nullopt.
    connect(close, &QPushButton::clicked, this, [this] { closeWith({}); });
    head->addWidget(close, 0, Qt::AlignTop);
    m_column->addLayout(head);
}

void LedgerSheet::addLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    AppStyle::mark(label, AppStyle::LedgerSheetLabel);
    m_column->addWidget(label);
    m_lastLabel = label;
}

void LedgerSheet::_labelField(QWidget *field)
{
    // The label added last is this field's; it is used once.
    if (m_lastLabel)
        FormFields::linkLabel(m_lastLabel, field, m_lastLabel->text());
    m_lastLabel = nullptr;
}

// With a prefix the column's last item is a row holding the prefix and the field, without one it
// is the field itself. UdharPaymentDialog relies on that row to put a button beside the amount.
QLineEdit *LedgerSheet::addLineField(const QString &name, const QString &hint, const QString &prefix)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(44);
    _labelField(field);
    if (!prefix.isEmpty()) {
        auto *row = new QHBoxLayout;
        auto *prefixLabel = new QLabel(prefix.trimmed(), this);
        prefixLabel->setObjectName(name + QStringLiteral("Prefix"));
        AppStyle::mark(prefixLabel, AppStyle::LedgerPrefix);
        row->addWidget(prefixLabel);
        row->addWidget(field, 1);
        m_column->addLayout(row);
    } else {
        m_column->addWidget(field);
    }
    return field;
}

QLineEdit *LedgerSheet::addAmountField()
{
    addLabel(QStringLiteral("Amount"));
    QLineEdit *field = addLineField(QStringLiteral("amountField"), QStringLiteral("Enter amount"), QStringLiteral("Rs "));
    NumberField::attach(field, QStringLiteral("Amount"), TypedNumber::Kind::Money);
    return field;
}

QPlainTextEdit *LedgerSheet::addNoteField(const QString &label, const QString &hint, int lines)
{
    addLabel(label);
    auto *field = new QPlainTextEdit(this);
    field->setObjectName(QStringLiteral("noteField"));
    _labelField(field);
    field->setPlaceholderText(hint);
    field->setTabChangesFocus(true);
    // Fixed from the font as it is now: with a line spacing of 16, 3 lines give 16 * 3 + 26 = 74
    // pixels.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 26);
    m_column->addWidget(field);
    return field;
}

QBoxLayout *LedgerSheet::addPairRow()
{
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(10);
    // _arrangePairs turns these rows through plain pointers, so a row must live as long as the
    // sheet.
    m_pairs << row;
    m_column->addLayout(row);
    return row;
}

QPushButton *LedgerSheet::makeChip(const QString &name, const QString &label, const QString &tone, QBoxLayout *row,
                                   std::function<void()> onPress)
{
    auto *chip = new QPushButton(label, this);
    chip->setObjectName(name);
    chip->setMinimumHeight(42);
    // Filled in its tone while chosen (checked).
    AppStyle::mark(chip, AppStyle::LedgerChip);
    AppStyle::setState(chip, "tone", tone);
    row->addWidget(chip, 1);
    HeldChoice::hold(chip, false, [onPress = std::move(onPress)](bool) { onPress(); });
    setChipSelected(chip, false);
    return chip;
}

void LedgerSheet::setChipSelected(QPushButton *chip, bool selected)
{
    HeldChoice::show(chip, selected);
}

// Has to be the last add call of a subclass: the stretch pushes the buttons to the foot, and
// anything added later would land under them. The caller gives the returned button its handler.
PrimaryButton *LedgerSheet::addActions(const QString &actionLabel)
{
    m_column->addStretch();
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    AppStyle::mark(line, AppStyle::Divider);
    m_column->addSpacing(6);
    m_column->addWidget(line);
    QBoxLayout *row = addPairRow();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(50);
    AppStyle::mark(cancel, AppStyle::LedgerSheetCancel);
    connect(cancel, &QPushButton::clicked, this, [this] { closeWith({}); });
    auto *action = new PrimaryButton(actionLabel, this);
    action->setObjectName(QStringLiteral("confirmButton"));
    row->addWidget(cancel, 1);
    row->addWidget(action, 1);
    return action;
}

void LedgerSheet::closeWith(QVariant result)
{
    BottomSheet::close(this, std::move(result));
}

void LedgerSheet::refuse(const QString &message)
{
    MessageBar::show(this, message);
}

// Text that gives no number, a zero and a negative amount are all refused here, so a caller only
// has to test for nullopt and return. NumberField's own message about its limit, when there is
// one, replaces the general one.
std::optional<double> LedgerSheet::typedAmount(QLineEdit *field)
{
    const std::optional<double> amount = LedgerText::typedAmount(field->text());
    if (amount && *amount > 0)
        return amount;
    const QString pastLimit = NumberField::pastLimit(field);
    refuse(pastLimit.isEmpty() ? QStringLiteral("Please enter a valid amount") : pastLimit);
    return std::nullopt;
}

std::optional<QString> LedgerSheet::requiredNote(QPlainTextEdit *field, const QString &refusal)
{
    const QString note = field->toPlainText().trimmed();
    if (!note.isEmpty())
        return note;
    refuse(refusal);
    return std::nullopt;
}

void LedgerSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrangePairs();
}

// A sheet built without a parent is its own window until it is placed in another, so the width
// that counts is read again once it is shown.
void LedgerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _arrangePairs();
}

void LedgerSheet::_arrangePairs()
{
    // The window's width counts, not the sheet's: 359 stacks the pairs, 360 keeps them side by
    // side.
    const bool narrow = window()->width() < narrowWidth;
    for (QBoxLayout *row : m_pairs)
        row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    arrange(narrow);
}
