/*
 * Lays out a payment sheet with a fixed heading, scrolling fields and a fixed footer, then turns
 * what was entered into a PaymentEntryResult. open() pushes the sheet on the Navigator and waits
 * for its answer. The confirm button and Return in the amount field both run _submit(), which
 * either shows a refusal and stays open or closes with a result. The ways out in this code meet in
 * _close(), which lets only the first of them pop the sheet. The mode is tracked in m_mode as the
 * choice changes, while amount and note are read from their fields on submitting.
 */
#include "PaymentEntryDialog.h"

#include "theme/AppStyle.h"
#include "theme/AppColors.h"
#include "utils/CurrencyFormat.h"
#include "utils/Paise.h"
#include "utils/TypedNumber.h"
#include "widgets/FormFields.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return Text::label(text, 13, QFont::DemiBold, AppColors::darkText, parent);
}
} // namespace

PaymentEntryDialog::PaymentEntryDialog(QString title, QString subtitle, double dueAmount, QString confirmLabel,
                                       QWidget *parent)
    : QWidget(parent), m_dueAmount(dueAmount)
{
    setObjectName(QStringLiteral("paymentEntryDialog"));
    // A QWidget subclass paints no style sheet background of its own unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Handle and heading stay on top; the fields scroll; the buttons stay at the bottom.
    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(20, 10, 20, 8);
    topColumn->setSpacing(12);
    auto *handle = new QFrame(top);
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(44, 5);
    AppStyle::mark(handle, AppStyle::SheetHandleBar);
    topColumn->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Text::label(title, 18, QFont::Bold, AppColors::darkText, top, QStringLiteral("sheetTitle")));
    QLabel *subtitleLabel = Text::label(subtitle, 13, QFont::Normal, AppColors::mutedText, top, QStringLiteral("sheetSubtitle"));
    subtitleLabel->setWordWrap(true);
    titles->addWidget(subtitleLabel);
    head->addLayout(titles, 1);
    QPushButton *close =
        IconButton::glyphButton(QStringLiteral("\u2715"), QStringLiteral("closeButton"), QStringLiteral("Close"), 34, top);
    connect(close, &QPushButton::clicked, this, [this] { _close(std::nullopt); });
    head->addWidget(close, 0, Qt::AlignTop);
    topColumn->addLayout(head);
    outer->addWidget(top);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("paymentEntryPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(8);
    scroll->setWidget(page);
    // Stretch 1 gives the fields the height that heading and footer leave over, so on a short
    // window they scroll and the buttons stay in reach.
    outer->addWidget(scroll, 1);

    auto *dueBox = new QFrame(page);
    dueBox->setObjectName(QStringLiteral("dueBox"));
    // A QBoxLayout instead of a QHBoxLayout, because _applyWidth() turns its direction; the same
    // holds for m_buttons.
    m_dueRow = new QBoxLayout(QBoxLayout::LeftToRight, dueBox);
    m_dueRow->setContentsMargins(14, 12, 14, 12);
    m_dueRow->addWidget(Text::label(QStringLiteral("Due Amount"), 13, QFont::Normal, AppColors::mutedText, dueBox));
    m_dueRow->addStretch();
    m_dueRow->addWidget(Text::label(CurrencyFormat::format(dueAmount), 16, QFont::Bold, AppColors::darkText, dueBox,
                                    QStringLiteral("dueAmountText")));
    column->addWidget(dueBox);
    column->addSpacing(6);

    QLabel *amountLabel = fieldLabel(QStringLiteral("Amount"), page);
    column->addWidget(amountLabel);
    auto *amountBox = new QFrame(page);
    auto *amountRow = new QHBoxLayout(amountBox);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(6);
    amountRow->addWidget(Text::label(QStringLiteral("Rs "), 14, QFont::DemiBold, AppColors::darkText, amountBox,
                                     QStringLiteral("amountPrefix")));
    m_amount = new QLineEdit(amountBox);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setPlaceholderText(QStringLiteral("Enter amount"));
    // The kind must stay the one _parseAmount() uses, or the field would accept texts that
    // _submit() reads by other rules. The field is only attached, not followed: its text is read
    // once, on submitting.
    NumberField::attach(m_amount, QStringLiteral("Amount"), TypedNumber::Kind::Money);
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { _submit(); });
    FormFields::linkLabel(amountLabel, m_amount, amountLabel->text());
    amountRow->addWidget(m_amount, 1);
    column->addWidget(amountBox);

    QLabel *modeLabel = fieldLabel(QStringLiteral("Payment Mode"), page);
    column->addWidget(modeLabel);
    m_modeBox = new QComboBox(page);
    FormFields::linkLabel(modeLabel, m_modeBox, modeLabel->text());
    m_modeBox->setObjectName(QStringLiteral("modeField"));
    // The second argument is the value that ends up in PaymentEntryResult::mode; the first is only
    // what the user sees, so rewording it leaves the result alone.
    m_modeBox->addItem(QStringLiteral("Cash"), QStringLiteral("cash"));
    m_modeBox->addItem(QStringLiteral("Bank / UPI"), QStringLiteral("bank"));
    // Connected after the items are added: the first addItem() already selects index 0, and m_mode
    // starts as "cash" to match it. Choosing index 1 stores "bank"; an index of -1 has no data,
    // reads as an empty text and falls back to "cash".
    connect(m_modeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString value = m_modeBox->itemData(index).toString();
        m_mode = value.isEmpty() ? QStringLiteral("cash") : value;
    });
    column->addWidget(m_modeBox);

    QLabel *noteLabel = fieldLabel(QStringLiteral("Note (Optional)"), page);
    column->addWidget(noteLabel);
    m_note = new QPlainTextEdit(page);
    FormFields::linkLabel(noteLabel, m_note, noteLabel->text());
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("Add note if needed"));
    // Tab moves on to the next widget instead of typing a tab into the note.
    m_note->setTabChangesFocus(true);
    const int lineHeight = m_note->fontMetrics().lineSpacing();
    // Room for three lines plus 24 pixels for frame and margins: a line spacing of 17 gives 3 * 17
    // + 24 = 75.
    m_note->setFixedHeight(3 * lineHeight + 24);
    column->addWidget(m_note);
    column->addStretch();

    auto *footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("sheetFooter"));
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight, footer);
    m_buttons->setContentsMargins(20, 12, 20, 16);
    m_buttons->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(50);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] { _close(std::nullopt); });
    auto *confirm = new PrimaryButton(confirmLabel, footer);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setOnPressed([this] { _submit(); });
    m_buttons->addWidget(cancel, 1);
    m_buttons->addWidget(confirm, 1);
    outer->addWidget(footer);
    // Has to come after m_dueRow and m_buttons are created, as it turns both; it gives them a
    // direction that fits the starting width before the first resize.
    _applyWidth();
}

QCoro::Task<std::optional<PaymentEntryResult>> PaymentEntryDialog::open(QString title, QString subtitle,
                                                                        double dueAmount, QString confirmLabel)
{
    // The coroutine is suspended here while the sheet is open and resumes with the QVariant that
    // _close() passed to Navigator::pop().
    const QVariant answer = co_await Navigator::push(new PaymentEntryDialog(title, subtitle, dueAmount, confirmLabel));
    // A dismissed sheet answers with an invalid QVariant, which does not convert, so the caller
    // gets no result instead of a default one with amount 0.
    if (!answer.canConvert<PaymentEntryResult>())
        co_return std::nullopt;
    co_return answer.value<PaymentEntryResult>();
}

std::optional<double> PaymentEntryDialog::_parseAmount(const QString &text)
{
    return TypedNumber::parse(text, TypedNumber::Kind::Money);
}

// Uses only its arguments, so it can be called without a sheet. With 500 due, no amount and 0 get
// the first message, 500.01 (50001 paise against 50000) gets the second, and 500 is accepted.
QString PaymentEntryDialog::_refusal(std::optional<double> amount, double dueAmount)
{
    // In whole paise, as the backend compares: 0.004 is no payment, and an amount that shows as
    // the due amount is the due amount.
    const std::optional<qint64> paise = amount ? Paise::of(*amount) : std::nullopt;
    // `paise` is empty both for a missing amount and for one Paise::of() gives no value for. Past
    // this check `amount` is known to hold a value, which the next one dereferences.
    if (!paise || *paise <= 0)
        return QStringLiteral("Please enter a valid payment amount");
    if (Paise::exceeds(*amount, dueAmount))
        return QStringLiteral("Amount cannot be greater than due amount (") + CurrencyFormat::format(dueAmount)
               + QLatin1Char(')');
    return {};
}

void PaymentEntryDialog::_submit()
{
    const std::optional<double> amount = _parseAmount(m_amount->text());
    // Asked first because a figure past the limit does not read as a value either: _refusal()
    // would answer it with the general "valid payment amount" text and hide that it is too large.
    QString refusal = NumberField::pastLimit(m_amount);
    if (refusal.isEmpty())
        refusal = _refusal(amount, m_dueAmount);
    if (!refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        return;
    }
    // Dereferencing is valid here, since an empty refusal means _refusal() saw an amount of at
    // least one paisa. A note of nothing but spaces is trimmed to an empty one.
    _close(PaymentEntryResult{*amount, m_mode, m_note->toPlainText().trimmed()});
}

void PaymentEntryDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyWidth();
}

void PaymentEntryDialog::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call keeps the event accepted, so Escape does not travel on to a
    // parent widget that may react to it too.
    if (event->key() == Qt::Key_Escape) {
        _close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaymentEntryDialog::_close(std::optional<PaymentEntryResult> result)
{
    // A second click, Return or Escape can still arrive after closing has begun. The first result
    // stands and the Navigator is asked to pop this sheet only once.
    if (m_closed)
        return;
    m_closed = true;
    // The invalid QVariant stands for "no result"; open() tells the two apart by the type.
    Navigator::pop(this, result ? QVariant::fromValue(*result) : QVariant());
}

void PaymentEntryDialog::_applyWidth()
{
    // Below 360 logical pixels the due amount goes under its label and the buttons stack,
    // "Cancel" on top.
    const bool narrow = width() < 360;
    // A width of 359 stacks both rows and 360 puts them side by side.
    m_dueRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_buttons->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool PaymentEntryDialog::isNarrow() const
{
    return m_buttons->direction() == QBoxLayout::TopToBottom;
}
