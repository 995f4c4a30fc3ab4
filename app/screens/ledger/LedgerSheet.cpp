#include "LedgerSheet.h"

#include "screens/ledger/LedgerText.h"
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

void discardLayoutWidgets(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (auto *inner = qobject_cast<QBoxLayout *>(item->layout()))
            discardLayoutWidgets(inner);
        delete item;
    }
}

LedgerSheet::LedgerSheet(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#%1 { background: #FFFFFF; }"
        "QLineEdit, QPlainTextEdit { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 12px;"
        " padding: 8px 10px; color: #2C2520; }"
        "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid #6B5A4E; }")
                      .arg(objectName));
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
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700; color: #2C2520;"));
    titles->addWidget(titleLabel);
    auto *sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("sheetSubtitle"));
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: #A09890;"));
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    auto *close = new QPushButton(this);
    IconButton::makeSheetClose(close);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { closeWith({}); });
    head->addWidget(close, 0, Qt::AlignTop);
    m_column->addLayout(head);
}

void LedgerSheet::addLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: #2C2520; margin-top: 6px;"));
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
        prefixLabel->setStyleSheet(QStringLiteral("color: #6B5A4E; font-weight: 600;"));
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
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 26);
    m_column->addWidget(field);
    return field;
}

QBoxLayout *LedgerSheet::addPairRow()
{
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(10);
    m_pairs << row;
    m_column->addLayout(row);
    return row;
}

QPushButton *LedgerSheet::makeChip(const QString &name, const QString &label, const QColor &color, QBoxLayout *row,
                                   std::function<void()> onPress)
{
    auto *chip = new QPushButton(label, this);
    chip->setObjectName(name);
    chip->setMinimumHeight(42);
    chip->setProperty("chipColor", color.name());
    row->addWidget(chip, 1);
    HeldChoice::hold(chip, false, [onPress = std::move(onPress)](bool) { onPress(); });
    setChipSelected(chip, false);
    return chip;
}

void LedgerSheet::setChipSelected(QPushButton *chip, bool selected)
{
    const QColor color(chip->property("chipColor").toString());
    HeldChoice::show(chip, selected);
    QColor tint = color;
    tint.setAlpha(28);
    chip->setStyleSheet(
        selected ? QStringLiteral("QPushButton { background: rgba(%1,%2,%3,%4); color: %5; border: 2px solid %5;"
                                  " border-radius: 12px; font-weight: 600; }")
                       .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha()).arg(color.name())
                 : QStringLiteral("QPushButton { background: #FFFFFF; color: #757575; border: 1px solid #DED9D3;"
                                  " border-radius: 12px; }"));
}

PrimaryButton *LedgerSheet::addActions(const QString &actionLabel)
{
    m_column->addStretch();
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DED9D3;"));
    m_column->addSpacing(6);
    m_column->addWidget(line);
    QBoxLayout *row = addPairRow();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(50);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 14px;"
                                         " color: #2C2520; font-weight: 600; }"));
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

void LedgerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _arrangePairs();
}

void LedgerSheet::_arrangePairs()
{
    const bool narrow = window()->width() < narrowWidth;
    for (QBoxLayout *row : m_pairs)
        row->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    arrange(narrow);
}
