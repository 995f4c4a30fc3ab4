#include "PaymentEntryDialog.h"

#include "utils/CurrencyFormat.h"
#include "utils/Paise.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

PaymentEntryDialog::PaymentEntryDialog(QString title, QString subtitle, double dueAmount, QString confirmLabel,
                                       QWidget *parent)
    : QWidget(parent), m_dueAmount(dueAmount)
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(title, this));
    column->addWidget(new QLabel(subtitle, this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    column->addWidget(m_amount);
    m_modeBox = new QComboBox(this);
    m_modeBox->addItem(QStringLiteral("Cash"), QStringLiteral("cash"));
    m_modeBox->addItem(QStringLiteral("Bank / UPI"), QStringLiteral("bank"));
    column->addWidget(m_modeBox);
    m_note = new QPlainTextEdit(this);
    column->addWidget(m_note);
    auto *confirm = new QPushButton(confirmLabel, this);
    connect(confirm, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(confirm);
}

QCoro::Task<std::optional<PaymentEntryResult>> PaymentEntryDialog::open(QString title, QString subtitle,
                                                                        double dueAmount, QString confirmLabel)
{
    const QVariant answer = co_await Navigator::push(new PaymentEntryDialog(title, subtitle, dueAmount, confirmLabel));
    if (!answer.canConvert<PaymentEntryResult>())
        co_return std::nullopt;
    co_return answer.value<PaymentEntryResult>();
}

std::optional<double> PaymentEntryDialog::_parseAmount(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char(','));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(cleaned).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString PaymentEntryDialog::_refusal(std::optional<double> amount, double dueAmount)
{
    if (!amount || !(*amount > 0))
        return QStringLiteral("Please enter a valid payment amount");
    if (Paise::exceeds(*amount, dueAmount))
        return QStringLiteral("Amount cannot be greater than due amount (") + CurrencyFormat::format(dueAmount)
               + QLatin1Char(')');
    return {};
}

void PaymentEntryDialog::_submit()
{
    const std::optional<double> amount = _parseAmount(m_amount->text());
    const QString refusal = _refusal(amount, m_dueAmount);
    if (!refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        return;
    }
    _close(PaymentEntryResult{*amount, m_mode, m_note->toPlainText().trimmed()});
}

void PaymentEntryDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void PaymentEntryDialog::_close(std::optional<PaymentEntryResult> result)
{
    if (m_closed)
        return;
    m_closed = true;
    Navigator::pop(this, result ? QVariant::fromValue(*result) : QVariant());
}

void PaymentEntryDialog::_applyWidth()
{
}
