/*
 * Edits one draft line in a modal dialog, working on its own copy so that the caller's line is
 * untouched. The constructor fills the fields from the line, and the update button runs _submit,
 * which checks the figures and writes them into the copy only once they all pass. The caller reads
 * the result with line() after the dialog is accepted; after a cancel, line() still returns what
 * was passed in. The tax list and m_rates must keep the same order, because a chosen position is
 * turned back into a rate by index.
 */
#include "SalesDocLineSheet.h"

#include "utils/CurrencyFormat.h"
#include "widgets/FormFields.h"
#include "widgets/MessageBar.h"
#include "widgets/NumberField.h"
#include "widgets/UiParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *lineField(QWidget *parent, const QString &name, const QString &hint)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    return field;
}

// The shortest text that reads back as the quantity, always with a decimal point (1 -> "1.0").
QString quantityFieldText(double value)
{
    // 2.5 stays "2.5" and 1 becomes "1.0". A very large value such as 1e20 comes out with an
    // exponent, and the test for 'e' keeps ".0" from being appended to it, which would make the
    // text unreadable as a number.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// `itemRate` is a fallback that preselects a tax for a line with no choice of its own. With
// `taxEnabled` false no tax box is made and m_tax stays null, which _submit relies on to leave the
// line's tax alone.
SalesDocLineSheet::SalesDocLineSheet(QWidget *parent, const QuotationDraftLine &line, const QList<TaxRate> &rates,
                                     bool taxEnabled, const std::optional<TaxRate> &itemRate, double cost, bool showCost)
    : QDialog(parent), m_line(line), m_rates(rates)
{
    setObjectName(QStringLiteral("editLineSheet"));
    setWindowTitle(line.bill.item.name);
    setModal(true);
    // Wide enough for a price and its cost note on one row, as the desktop's dialogs are.
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->addWidget(UiParts::text(line.bill.item.name, this, 12, true));
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Quantity")));
    m_qty = lineField(this, QStringLiteral("qtyField"), QStringLiteral("e.g. 1"));
    m_qty->setText(quantityFieldText(line.bill.quantity));
    NumberField::attach(m_qty, QStringLiteral("Quantity"));
    column->addWidget(m_qty);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(FormFields::fieldLabel(QStringLiteral("Entered Price")));
    priceRow->addStretch();
    // A cost of zero or less shows no note, even when `showCost` is set.
    if (showCost && cost > 0) {
        QLabel *costLabel = UiParts::muted(QStringLiteral("Avg Purchase: ") + CurrencyFormat::format(cost), this);
        costLabel->setObjectName(QStringLiteral("avgPurchase"));
        priceRow->addWidget(costLabel);
    }
    column->addLayout(priceRow);
    m_price = lineField(this, QStringLiteral("priceField"), QStringLiteral("e.g. 100.00"));
    m_price->setText(QString::number(line.bill.price, 'f', 2));
    NumberField::attach(m_price, QStringLiteral("Price"), TypedNumber::Kind::Money);
    column->addWidget(m_price);
    column->addWidget(FormFields::fieldLabel(QStringLiteral("Price Type")));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("priceTypeChoice"));
    m_mode->addItem(QStringLiteral("Tax Inclusive"), QStringLiteral("inclusive"));
    m_mode->addItem(QStringLiteral("Tax Exclusive"), QStringLiteral("exclusive"));
    // The index follows the order of the two addItem calls above: 0 is inclusive, 1 is exclusive.
    // The stored mode is read from the item's data, not from its position.
    m_mode->setCurrentIndex(QuotationPricing::isExclusive(line.bill.pricingMode) ? 1 : 0);
    column->addWidget(m_mode);
    if (taxEnabled) {
        column->addWidget(FormFields::fieldLabel(QStringLiteral("Tax Rate")));
        m_tax = new QComboBox(this);
        m_tax->setObjectName(QStringLiteral("taxRateChoice"));
        m_tax->addItem(QStringLiteral("No Tax"));
        // An explicit "No Tax" wins, then the line's own rate, then the item's. So a line with
        // neither noTax nor a rate opens on the item's rate, while one marked noTax ignores it.
        const std::optional<TaxRate> current = line.noTax ? std::nullopt : (line.bill.taxRate ? line.bill.taxRate : itemRate);
        // "No Tax" holds position 0, so rates[i] sits at i + 1. Both id and name must match to
        // select a rate; when none does, the box stays on "No Tax", the first entry added. If
        // several match, the last one is selected.
        for (int i = 0; i < rates.size(); ++i) {
            m_tax->addItem(rates[i].name);
            if (current && rates[i].id == current->id && rates[i].name == current->name)
                m_tax->setCurrentIndex(i + 1);
        }
        column->addWidget(m_tax);
    }
    auto *update = new QPushButton(QStringLiteral("Update Item"), this);
    update->setObjectName(QStringLiteral("updateItemButton"));
    connect(update, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(update);
}

// The checks run in order and the first refusal is the one shown, quantity before price. Nothing
// is written to m_line until all have passed, so a refused attempt leaves it as it was and the
// sheet open.
void SalesDocLineSheet::_submit()
{
    const std::optional<double> quantity = TypedNumber::parse(m_qty->text());
    const std::optional<double> price = TypedNumber::parse(m_price->text(), TypedNumber::Kind::Money);
    // Said in the sheet rather than closing it on a figure that would be refused or lost.
    QString refusal = TypedNumber::refusal(m_qty->text(), QStringLiteral("Quantity"));
    // A quantity that could not be read counts as 0 and is refused here if the check above gave no
    // reason. The negated comparison also refuses NaN, which `<= 0` would let through.
    if (refusal.isEmpty() && !(quantity.value_or(0) > 0))
        refusal = QStringLiteral("Quantity must be more than 0.");
    if (refusal.isEmpty() && !price)
        refusal = TypedNumber::refusal(m_price->text(), QStringLiteral("Price"), TypedNumber::Kind::Money);
    // Catches a price that has no value although TypedNumber gave no reason for it. There is no
    // lower limit on the price in these checks, unlike the quantity.
    if (refusal.isEmpty() && !price)
        refusal = QStringLiteral("Enter the price.");
    if (!refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        return;
    }
    // Both optionals hold a value by now: a missing quantity fails the test for more than 0, and a
    // missing price always ends in a refusal.
    m_line.bill.quantity = *quantity;
    m_line.bill.price = *price;
    m_line.bill.pricingMode = m_mode->currentData().toString();
    // Without a tax box, noTax and taxRate keep the values the line came with. Otherwise they are
    // set together: position 0 sets noTax and clears the rate, while position 3 clears noTax and
    // takes m_rates[2].
    if (m_tax) {
        const int index = m_tax->currentIndex();
        m_line.noTax = index <= 0;
        m_line.bill.taxRate = index > 0 ? std::optional<TaxRate>(m_rates[index - 1]) : std::nullopt;
    }
    accept();
}
